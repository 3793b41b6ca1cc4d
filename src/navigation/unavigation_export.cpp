// File > Export...: the plan as an R12 DXF drawing in a file the operator names.
#include <QFileInfo>

#include "canvas/TolvexCanvas.h"
#include "formats/DXFExport.h"
#include "navigation/unavigation.h"
#include "platform/DayFolders.h"
#include "platform/Prompt.h"

void TFNav::Export1Click(QObject*) {
    if (!fcad) return;
    // The dialog's filter "AutoCAD R12 DXF [*.dxf]|*.dxf|All Files [*.*]|*.*" in Qt's form.
    QString path = platform::GetPrompt().SaveFileName(
        this, QStringLiteral("Dialog Save"), QString::fromStdString(DayLayoutFolder),
        QStringLiteral("AutoCAD R12 DXF [*.dxf] (*.dxf);;All Files [*.*] (*)"));
    if (path.isEmpty()) return;
    // A name typed without an extension gets ".dxf", never the dialog's old "*.dwg".
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.'))) path += QStringLiteral(".dxf");
    // The earlier file stays as it was; the operator learns it from one message.
    if (!DXFSave(*fcad, path)) ReportMessage("DXF file not saved: " + path.toStdString());
}
