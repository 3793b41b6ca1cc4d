// The DXF commands: File > Export... writes the chosen name, with ".dxf" added
// when typed without an extension, and File > Import... reads a drawing onto its
// own layer; a cancelled export writes nothing.
#include <QKeySequence>

#include "NavTestSupport.h"
#include "canvas/TolvexCanvas.h"
#include "formats/DXFImport.h"
#include "platform/Paths.h"

namespace navtest {
namespace {

TEST_F(NavWindow, ExportWritesTheChosenFileAndAddsTheExtension) {
    EXPECT_EQ(FNav->Export1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    const int layer = FNav->fcad->LayerOpen("harbour");
    FNav->fcad->DrawLine(500000, 4500000, 500010, 4500010, layer);
    FNav->fcad->DrawCircle(500005, 4500005, 2, layer);

    prompt.files = {QString::fromStdString(home.Path("plan")), QString::fromStdString(home.Path("b.DXF")), QString()};
    // Like Save As: only a name without any extension gets one.
    FNav->Export1->trigger();
    FNav->Export1->trigger();
    FNav->Export1->trigger(); // cancelled
    ASSERT_EQ(prompt.log.size(), 3u);
    EXPECT_EQ(prompt.log[0].kind, "save");
    EXPECT_EQ(prompt.log[0].title, "Dialog Save");
    EXPECT_FALSE(platform::FileExists(home.Path("plan")));
    EXPECT_FALSE(platform::FileExists(home.Path("b.DXF.dxf")));
    for (const char* name : {"plan.dxf", "b.DXF"}) {
        TCanvasModel back;
        ASSERT_TRUE(DXFLoad(back, QString::fromStdString(home.Path(name)))) << name;
        EXPECT_EQ(back.LiveShapeCount(), 2);
    }
    EXPECT_TRUE(prompt.Texts("message").empty());
    EXPECT_TRUE(prompt.Texts("error").empty());
}

} // namespace
} // namespace navtest

namespace navtest {
namespace {

TEST_F(NavWindow, ImportOfADrawingFillsItsOwnLayer) {
    const std::string path = home.Path("r12.dxf");
    testing_support::WriteAll(path, testing_support::ReadAll(std::string(QUARNEL_FIXTURES) + "/formats/dxf/r12.dxf"));
    prompt.files = {QString::fromStdString(path)};
    FNav->Import1->trigger();
    const int layer = FNav->fcad->LayerFindByName("_dxf_r12.dxf");
    ASSERT_GE(layer, 0);
    EXPECT_EQ(FNav->fcad->LayerShapeIds(layer).size(), 17u); // twelve entities and five block lines
    EXPECT_EQ(FNav->fcad->LayerShapeIds(FNav->fcad->LayerFindByName("r12")).size(), 0u);
    EXPECT_NE(EventLog().find("Imported DXF: " + path), std::string::npos);
    EXPECT_TRUE(prompt.Texts("message").empty());
}

} // namespace
} // namespace navtest
