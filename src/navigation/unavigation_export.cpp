// File > Export...: the plan as an R12 DXF drawing in a file the operator names.
#include "canvas/TolvexCanvas.h"
#include "formats/DXFExport.h"
#include "navigation/unavigation.h"
#include "platform/Prompt.h"

void TFNav::Export1Click(QObject*) {
    // The dialog's filter "AutoCAD R12 DXF [*.dxf]|*.dxf|All Files [*.*]|*.*" in Qt's form.
    QString path = platform::GetPrompt().SaveFileName(
        this, QStringLiteral("Dialog Save"), QString(),
        QStringLiteral("AutoCAD R12 DXF [*.dxf] (*.dxf);;All Files [*.*] (*)"));
    if (path.isEmpty()) return;
    // A name typed without the extension gets ".dxf", never the dialog's old "*.dwg".
    if (!path.endsWith(QLatin1String(".dxf"), Qt::CaseInsensitive)) path += QLatin1String(".dxf");
    DXFSave(*fcad, path);
}
