// Wave > Formula… and the bank window's formula: a dialog with one line for
// an expression, its waveform shown while it is typed, OK to take it, Cancel
// to leave everything as it was. An expression that does not parse says
// where and why in the dialog itself, and OK waits for a good one. The last
// 20 expressions applied are offered again, from the user's settings folder.
#pragma once

#include "wave/FormulaU.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QDialogButtonBox;
class QLabel;

class TFormulaDialog : public QDialog {
public:
    // `shown(formula)` runs for each expression that parses, as it is typed;
    // it returns what the dialog says under the line (say, that values were
    // not numbers), empty for nothing.
    TFormulaDialog(QWidget* parent, const std::vector<std::string>& history,
                   std::function<std::string(formula::TFormula&)> shown);

    std::string Expression() const;
    QComboBox* Line() const { return FLine; }
    QLabel* Message() const { return FMessage; }
    QDialogButtonBox* Buttons() const { return FButtons; }

private:
    void Changed(const QString& text);

    std::function<std::string(formula::TFormula&)> FShown;
    formula::TFormula FFormula;
    QComboBox* FLine;
    QLabel* FMessage;
    QDialogButtonBox* FButtons;
};

class TFormulaTool {
public:
    using TFrame = std::array<std::int16_t, 256>;

    // The editor's waveform through the form: the dialog shows a result with
    // `show`, and `restore` puts the view back as it was.
    TFormulaTool(std::function<const std::int16_t*()> samples, std::function<void(const std::int16_t*)> replace,
                 std::function<void(const std::int16_t*)> show, std::function<void()> restore);

    // Wave > Formula…, on the editor's waveform (t = 0).
    void Run();
    // The frames of a bank range, t from 0 to 1 across them; `preview` shows
    // them while the expression is typed. True when OK took them.
    static bool RunOnFrames(QWidget* parent, std::vector<TFrame>& frames,
                            const std::function<void(const std::vector<TFrame>&)>& preview);

private:
    std::function<const std::int16_t*()> FSamples;
    std::function<void(const std::int16_t*)> FReplace, FShow;
    std::function<void()> FRestore;
};
