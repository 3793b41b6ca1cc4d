#include <gtest/gtest.h>

#include "TestSupport.h"
#include "frame/TolvexKeyboard.h"
#include "navigation/unavigation.h"
#include "platform/DayFolders.h"
#include "platform/Prompt.h"

#include <QLineEdit>
#include <QPushButton>

using namespace testing_support;

// The navigation window makes each panel on the first request, points it at the
// field that asked and places it in its client area.
TEST(KeyboardPlacement, NavigationWindowShowsThePanelsForAField) {
    TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt usePrompt(&prompt);
    InitDayFolders();
    TFNav nav;
    nav.resize(900, 700);
    QLineEdit number, name;

    nav.ShowNumericKeypad(&number);
    ASSERT_NE(nav.NumericKeypad, nullptr);
    TTolvexNumericKeypad* pad = nav.NumericKeypad;
    EXPECT_EQ(pad->parentWidget(), &nav);
    EXPECT_EQ(pad->Target, &number);
    EXPECT_TRUE(pad->isVisibleTo(&nav));
    EXPECT_EQ(pad->pos(), QPoint(nav.width() - 170 - 10, nav.height() - 200 - 10));
    pad->Keys[0]->click(); // "7"
    EXPECT_EQ(number.text(), "7");

    // Enter hides it; the next request reuses the same panel for another field.
    pad->Keys[11]->click();
    EXPECT_FALSE(pad->isVisibleTo(&nav));
    QLineEdit other;
    nav.ShowNumericKeypad(&other);
    EXPECT_EQ(nav.NumericKeypad, pad);
    EXPECT_EQ(pad->Target, &other);
    EXPECT_TRUE(pad->isVisibleTo(&nav));

    nav.resize(901, 700);
    nav.ShowSimpleKeyboard(&name);
    ASSERT_NE(nav.SimpleKeyboard, nullptr);
    TTolvexSimpleKeyboard* kb = nav.SimpleKeyboard;
    EXPECT_EQ(kb->Target, &name);
    EXPECT_EQ(kb->pos(), QPoint((nav.width() - kb->width()) / 2, nav.height() - kb->height() - 10));
    kb->FindKey("A")->click();
    EXPECT_EQ(name.text(), "A");
}
