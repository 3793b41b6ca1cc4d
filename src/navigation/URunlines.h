#pragma once
// The run-line window: survey lines laid along a route the operator draws on the
// plan, either across the route at a fixed spacing or beside it at multiples of
// the spacing. The lines are ordinary polylines on the layer "Tolvex_Runlines", so
// they are shown and saved with the layout like any other shape. The geometry is
// in plain functions below; the window only reads its fields and draws.
#include <QWidget>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TTolvexCanvas;

namespace runlines {

using Point = std::pair<double, double>; // world x (easting), y (northing)
using Line = std::vector<Point>;

// Every keystroke regenerates, and a spacing of a millimetre on a long route would
// ask for millions of shapes each time: more lines than this draw nothing.
constexpr size_t kMaxLines = 10000;

// Lines across the route, 2 x length long and centred on it: at every segment's
// start and then every `spacing` along it (the distance grows by adding the
// spacing), at its end too when the length is reached exactly. Segments shorter
// than 0.001 get none. False (and out empty) when more than maxLines would be made.
bool Perpendicular(const std::vector<Point>& route, double spacing, double length, size_t maxLines,
                   std::vector<Line>& out);
// Lines beside the route at k x spacing for k = 1 .. length / spacing (truncated),
// the left one first at each k, one vertex per route vertex, moved along the
// vertex's normal (at an inner vertex the mean of its two segments' normals,
// normalised when longer than 0.001). False (and out empty) when more than
// maxLines would be made.
bool Parallel(const std::vector<Point>& route, double spacing, double length, size_t maxLines,
              std::vector<Line>& out);
// A spacing or length text as a positive number; the fallback when the text is no
// number, not finite, zero or negative.
double SizeOrDefault(const std::string& text, double fallback);

} // namespace runlines

class TfRunline1 : public QWidget {
    Q_OBJECT
public:
    explicit TfRunline1(QWidget* parent = nullptr);
    ~TfRunline1() override;

    QGroupBox* gStep1 = nullptr;
    QLabel* lRouteStatus = nullptr;
    QPushButton* bDrawRoute = nullptr;
    QGroupBox* gStep2 = nullptr;
    QLabel *lSpacing = nullptr, *lLength = nullptr; // the edits' own labels
    QLineEdit *eSpacing = nullptr, *eLength = nullptr;
    QGroupBox* gStep3 = nullptr;
    QRadioButton *rbPerpendicular = nullptr, *rbParallel = nullptr;
    QGroupBox* gActions = nullptr;
    QPushButton *bGenerate = nullptr, *bClear = nullptr, *bClose = nullptr;

    std::vector<runlines::Point> Route;
    int RunlineLayerIndex = -1;
    bool HasRoute = false;

    void FormCreate();
    void FormShow();
    void bDrawRouteClick();
    void SetRoute(const std::vector<runlines::Point>& points);
    void eSpacingChange();
    void eLengthChange();
    void rbPerpendicularClick();
    void rbParallelClick();
    void bGenerateClick();
    void bClearClick();
    void ClearRunlineLayer();
    void GenerateRunlines();

    // The plan the window draws on: the navigation window's, unless one is given.
    TTolvexCanvas* Canvas() const;
    void SetCanvas(TTolvexCanvas* canvas) { canvas_ = canvas; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void SetStatus(const QString& text, int r, int g, int b);
    TTolvexCanvas* canvas_ = nullptr;
};

extern TfRunline1* fRunline1;
