// A user interface that answers from a script and records what was shown.
#pragma once

#include "platform/Application.h"
#include "platform/UserInterface.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TScriptedUI : public TUserInterface {
public:
    std::deque<TModalResult> answers;           // for AskYesNoCancel and AskYesNo, in order
    std::deque<std::optional<QString>> files;   // for file dialogs: a name, or cancel
    QStringList shown;                          // "box:", "ask:", "error:" + text; "open:", "save:"
    QStringList offered;                        // the name each file dialog started from
    std::deque<std::optional<QString>> texts;   // for EditText and ChooseFolder: the answer, or cancel
    QStringList edited;                         // the text each EditText and ChooseFolder started from
    std::deque<std::optional<TExportFormat>> formats;  // for ChooseExportFormat: the answer, or cancel
    std::deque<std::optional<int>> lengths;     // for ChooseFrameLength: the answer, or cancel
    std::vector<int> offeredLengths;            // what the last ChooseFrameLength offered, and from which
    int offeredLength = 0;

    void MessageBox(const QString& text, const QString& caption) override
    {
        shown << "box:" + text + (caption.isEmpty() ? "" : " [" + caption + "]");
    }
    TModalResult AskYesNoCancel(const QString& text, TMsgDlgType) override { return NextAnswer("ask:" + text); }
    TModalResult AskYesNo(const QString& text, TMsgDlgType) override { return NextAnswer("yesno:" + text); }
    bool ExecuteFileDialog(TFileDialog& dialog) override
    {
        shown << (dialog.Kind == TFileDialog::TKind::Save ? "save:" : "open:");
        offered << dialog.FileName;
        if (files.empty() || !files.front()) {
            if (!files.empty()) files.pop_front();
            return false;
        }
        dialog.FileName = *files.front();
        files.pop_front();
        return true;
    }
    void ShowException(const QString& message) override { shown << "error:" + message; }
    bool EditText(const QString& title, QString& text) override { return Answer("edit:" + title, text); }
    bool ChooseFolder(const QString& title, QString& folder) override { return Answer("folder:" + title, folder); }
    bool ChooseExportFormat(TExportFormat& format) override
    {
        shown << "format:";
        const bool ok = !formats.empty() && formats.front();
        if (ok) format = *formats.front();
        if (!formats.empty()) formats.pop_front();
        return ok;
    }
    bool ChooseFrameLength(const QString& fileName, const std::vector<int>& choices, int& length) override
    {
        shown << "length:" + fileName;
        offeredLengths = choices;
        offeredLength = length;
        const bool ok = !lengths.empty() && lengths.front();
        if (ok) length = *lengths.front();
        if (!lengths.empty()) lengths.pop_front();
        return ok;
    }

private:
    // The next scripted answer; Cancel when the script has none left.
    TModalResult NextAnswer(const QString& what)
    {
        shown << what;
        if (answers.empty()) return mrCancel;
        const TModalResult r = answers.front();
        answers.pop_front();
        return r;
    }
    bool Answer(const QString& what, QString& text)
    {
        shown << what;
        edited << text;
        const bool ok = !texts.empty() && texts.front();
        if (ok) text = *texts.front();
        if (!texts.empty()) texts.pop_front();
        return ok;
    }
};

// Installs a scripted interface for the life of the object.
class TScriptScope {
public:
    TScriptScope() : ui(new TScriptedUI), FOld(Application->SetUI(std::unique_ptr<TUserInterface>(ui))) {}
    ~TScriptScope() { Application->SetUI(std::move(FOld)); }
    TScriptedUI* ui;

private:
    std::unique_ptr<TUserInterface> FOld;
};
