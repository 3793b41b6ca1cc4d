// The test prompt's reading of a file chooser's filter against Qt's own dialog:
// for every entry of the program's filters, and of filters in the forms that go
// wrong, the files the reading matches are the files Qt's dialog lists.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>

#include "TestSupport.h"
#include "platform/Prompt.h"

namespace {

// The files Qt's (non-native) dialog lists in dir with the entry selected.
QStringList ListedByQt(const QString& dir, const QString& filter, const QString& entry) {
    QFileDialog d;
    d.setOption(QFileDialog::DontUseNativeDialog);
    auto* model = d.findChild<QFileSystemModel*>();
    auto* view = d.findChild<QListView*>(QStringLiteral("listView"));
    if (!model || !view) return {QStringLiteral("no view")};
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    d.setNameFilter(filter);
    d.selectNameFilter(entry);
    d.setDirectory(dir);
    // The model fills from a thread.
    QElapsedTimer t;
    t.start();
    while (loaded.isEmpty() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QStringList out;
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < view->model()->rowCount(root); ++r) {
        const QModelIndex i = view->model()->index(r, 0, root);
        if (i.flags() & Qt::ItemIsEnabled) out << i.data().toString();
    }
    out.sort();
    return out;
}

TEST(FileFilter, ReadAsQtsDialogReadsIt) {
    QTemporaryDir dir;
    const QStringList names = {"a.xyz", "B.XYZ", "c.txt", "d.csv", "e.kml", "f.KMZ", "g.dxf", "h.qjd", "README"};
    for (const QString& n : names) testing_support::WriteAll((dir.path() + "/" + n).toStdString(), "x");
    const QString filters[] = {
        "KML/KMZ Files [*.kml;*.kmz] (*.kml *.kmz);;XYZ Files [*.xyz;*.txt;*.csv] (*.xyz *.txt *.csv);;"
        "AutoCAD 2018 DXF [*.dxf] (*.dxf);;All Files [*.*] (*)",
        "Zewmark [*.qjd] (*.qjd);;All Files [*.*] (*)",
        "Sound Velocity File [*.*] (*)",
        "XYZ Files (*.xyz;*.txt);;All Files (*)",                   // ";" inside a pattern
        "Drawings (*.dxf)\nAll Files (*)",                          // entries by line
        "XYZ Files [*.xyz]|*.xyz|All Files [*.*]|*.*",              // the Windows form
    };
    for (const QString& filter : filters) {
        for (const QString& entryText : filter.contains(";;") ? filter.split(";;") : filter.split('\n')) {
            SCOPED_TRACE((filter + " / " + entryText).toStdString());
            const std::vector<platform::FilterEntry> entries = platform::ReadFileFilter(filter);
            const auto e = std::find_if(entries.begin(), entries.end(), [&](const platform::FilterEntry& f) {
                return entryText.startsWith(f.caption);
            });
            ASSERT_NE(e, entries.end());
            QStringList ours;
            for (const QString& n : names)
                if (e->Matches(n)) ours << n;
            ours.sort();
            EXPECT_EQ(ours.join(' ').toStdString(), ListedByQt(dir.path(), filter, entryText).join(' ').toStdString());
        }
    }
}

} // namespace
