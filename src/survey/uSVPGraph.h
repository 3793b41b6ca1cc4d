#pragma once
// The sound-velocity graph editor: the per-metre averaged SVs (list 3 of the
// sound-velocity window) as a profile, SV across and depth downwards, beside a
// table of the same points. The operator drags a point sideways to change its
// SV, draws a lasso around spikes and deletes them, or edits the table; "Save &&
// Close" hands the points back. Its captions are its own (not translated).
#include <QDialog>
#include <QPoint>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QSplitter;
class QTableWidget;
class QWidget;

struct TSVPPoint {
    int Depth = 0;
    double SV = 0;
    int Hits = 1;
    bool Selected = false;
};

class TfSVPGraph : public QDialog {
    Q_OBJECT
public:
    explicit TfSVPGraph(QWidget* parent = nullptr);
    ~TfSVPGraph() override;

    QWidget* PaintBox1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* PanelGrid = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QPushButton* bAddRow = nullptr;
    QPushButton* bDeleteRow = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* bDeleteSelected = nullptr;
    QPushButton* bSaveAndClose = nullptr;
    QPushButton* bCancel = nullptr;

    std::vector<TSVPPoint> Points;
    std::vector<QPoint> Lasso;
    bool IsLassoActive = false;
    bool IsDragging = false;
    int DragIndex = -1;
    int MarginLeft = 60, MarginRight = 20, MarginTop = 20, MarginBottom = 40;
    double SVMin = 1300, SVMax = 1600, DepthMin = 0, DepthMax = 100;
    bool Modified = false;
    // Grid lines the last paint drew (the zoomed-out view must stay bounded).
    int LastGridLines = 0;

    void LoadFromStrings(const std::vector<std::string>& lines);
    void SaveToStrings(std::vector<std::string>& lines) const;

    void AutoScale();
    void PointsToGrid();
    void GridToPoints();
    int SVToX(double sv) const;
    int DepthToY(double depth) const;
    double XToSV(int x) const;
    double YToDepth(int y) const;
    int FindPointAt(int x, int y) const;
    bool PointInLasso(int x, int y) const;
    void SelectInLasso();

    // The plot's handlers, in plot pixels.
    void PaintBox1MouseDown(Qt::MouseButton button, int x, int y);
    void PaintBox1MouseMove(int x, int y);
    void PaintBox1MouseUp(Qt::MouseButton button, int x, int y);
    void PaintBox1DblClick();
    // One wheel event at a plot position; delta as Qt gives it (120 a notch).
    void FormMouseWheel(int delta, int x, int y);
    void PaintBox1Paint(QPainter& p);
    void StringGrid1Click(int row);
    void bAddRowClick();
    void bDeleteRowClick();
    void bDeleteSelectedClick();
    void bSaveAndCloseClick();
    void bCancelClick();

private:
    void DrawAxes(QPainter& p);
    void DrawProfile(QPainter& p);
    void DrawLasso(QPainter& p);
    void Repaint();
    int PlotW() const;
    int PlotH() const;
};

extern TfSVPGraph* fSVPGraph;
