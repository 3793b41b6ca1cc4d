#pragma once
// The settings dialog under test: a temporary home with its settings file and day
// folders, scripted answers to messages, and, where a test needs the plan canvas,
// the screenshot timer or the serial-port objects, the real navigation window.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "canvas/DisplaySettings.h"
#include "navigation/RealtimeData.h"
#include "navigation/unavigation.h"
#include "platform/DayFolders.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "survey/NavsetColorBox.h"
#include "survey/UGPS.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <memory>
#include <string>
#include <vector>

namespace settingstest {

class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        DisplaySettings = TDisplaySettings{};
        InitDayFolders();
        EnsureDayFolders();
    }
    void TearDown() override {
        dialogs_.clear();
        if (FNav) {
            delete FNav; // the real-time data window goes with it
            FNav = nullptr;
            fRealtime = nullptr;
        }
    }

    // A dialog created as start-up creates it: restored from the settings file.
    TFGPS& NewDialog() {
        dialogs_.push_back(std::make_unique<TFGPS>());
        return *dialogs_.back();
    }
    void DropDialogs() { dialogs_.clear(); }
    // The navigation window with its canvas, timers and serial-port objects, and
    // the real-time data window; created before the dialog, as at start-up.
    void NewNavigationWindow() {
        FNav = new TFNav();
        fRealtime = new TfRealtime(FNav);
    }

    void Write(const std::string& section, const std::string& key, const std::string& value) {
        platform::IniFile ini;
        ini.WriteString(section, key, value);
    }
    std::string Read(const std::string& section, const std::string& key) {
        platform::IniFile ini;
        return ini.ReadString(section, key, "<missing>");
    }
    std::string SettingsBytes() { return testing_support::ReadAll(home.SettingsFile()); }

    // The texts of the automatic event lines in today's event log.
    std::vector<std::string> EventTexts() {
        std::vector<std::string> out;
        const std::string log = testing_support::ReadAll(DayEventLogFile());
        size_t at = 0;
        while ((at = log.find("Auto Event:\t", at)) != std::string::npos) {
            size_t text = log.find('\t', at + 12);
            size_t end = log.find("\r\n", text);
            out.push_back(log.substr(text + 1, end == std::string::npos ? std::string::npos : end - text - 1));
            at = text;
        }
        return out;
    }

    // A control's value as stored: text, "1"/"0" for check boxes, a decimal colour.
    static std::string ValueOf(TFGPS& d, const char* name) {
        QWidget* w = d.findChild<QWidget*>(QString::fromLatin1(name));
        if (!w) return "<no control " + std::string(name) + ">";
        if (auto* c = qobject_cast<TNavsetColorBox*>(w)) return std::to_string(c->Selected());
        if (auto* b = qobject_cast<QCheckBox*>(w)) return b->isChecked() ? "1" : "0";
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
        return "<unknown kind>";
    }
    // Sets a control as the operator would leave it.
    static void SetValue(TFGPS& d, const char* name, const std::string& v) {
        QWidget* w = d.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        if (auto* c = qobject_cast<TNavsetColorBox*>(w)) c->SetSelected(std::stoi(v));
        else if (auto* b = qobject_cast<QCheckBox*>(w)) b->setChecked(v == "1");
        else if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(QString::fromStdString(v));
        else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(QString::fromStdString(v));
    }

    testing_support::TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt{&prompt};

private:
    std::vector<std::unique_ptr<TFGPS>> dialogs_;
};

} // namespace settingstest
