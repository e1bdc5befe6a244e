/*
 * Runs a formula dialog over either the editor's single waveform or a range of bank frames. On
 * every edit the dialog reparses the line into its own TFormula and calls back with it, so the
 * caller evaluates and previews; OK is enabled only while the text parses. After OK, the caller
 * parses the accepted text again into a fresh formula and applies it to the samples as they were
 * when the dialog opened. It then appends the text to the history file.
 */
#include "FormulaToolU.h"

#include "platform/Application.h"
#include "wave/FormulaHistoryU.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The expression into the history; a history that cannot be written is
// told, and what the formula made stays taken.
void Remember(const std::string& file, const std::string& expression)
{
    // When no history file is known, nothing is remembered and nothing is told.
    if (file.empty()) return;
    try {
        formula::Remember(file, expression);
    } catch (const std::exception& e) {
        Application->ShowException(e);
    }
}
}  // namespace

TFormulaDialog::TFormulaDialog(QWidget* parent, const std::vector<std::string>& history,
                               std::function<std::string(formula::TFormula&)> shown)
    : QDialog(parent), FShown(std::move(shown))
{
    setWindowTitle("数式 -MORLIX-");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("y = （x = 2πi/256、i、w = 波形/128、t、pi、e、saw square tri round floor ceil mod）", this));
    FLine = new QComboBox(this);
    FLine->setEditable(true);
    // Typed text is not added to the list; only the history file fills it.
    FLine->setInsertPolicy(QComboBox::NoInsert);
    FLine->setMinimumWidth(420);
    for (const std::string& e : history) FLine->addItem(QString::fromStdString(e));
    // Starts with an empty line rather than the newest history entry.
    FLine->setCurrentIndex(-1);
    FLine->lineEdit()->setMaxLength(formula::kMaxLength);
    layout->addWidget(FLine);
    FMessage = new QLabel(this);
    FMessage->setWordWrap(true);
    layout->addWidget(FMessage);
    FButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    FButtons->button(QDialogButtonBox::Ok)->setText("OK");
    FButtons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
    layout->addWidget(FButtons);
    QObject::connect(FButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(FButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QObject::connect(FLine, &QComboBox::editTextChanged, this, [this](const QString& text) { Changed(text); });
    // Runs once for the empty text, so OK starts disabled.
    Changed(QString());
}

std::string TFormulaDialog::Expression() const { return FLine->currentText().toStdString(); }

// Each keystroke: parsed at once; a good expression is shown, a bad one says
// where and why, and OK waits.
void TFormulaDialog::Changed(const QString& text)
{
    QPushButton* ok = FButtons->button(QDialogButtonBox::Ok);
    if (text.trimmed().isEmpty()) {
        FMessage->clear();
        ok->setEnabled(false);
        return;
    }
    if (const auto error = FFormula.SetExpression(text.toStdString())) {
        FMessage->setText(QString::fromStdString(error->Text()));
        ok->setEnabled(false);
        return;
    }
    FMessage->setText(QString::fromStdString(FShown(FFormula)));
    ok->setEnabled(true);
}

TFormulaTool::TFormulaTool(std::function<const std::int16_t*()> samples, std::function<void(const std::int16_t*)> replace,
                           std::function<void(const std::int16_t*)> show, std::function<void()> restore)
    : FSamples(std::move(samples)), FReplace(std::move(replace)), FShow(std::move(show)), FRestore(std::move(restore))
{
}

void TFormulaTool::Run()
{
    // Every preview evaluates from this copy, so w stays the waveform as it was, even while FShow
    // draws other results.
    TFrame before;
    std::copy(FSamples(), FSamples() + 256, before.begin());
    TFrame result {};
    bool shown = false;
    const std::string file = formula::HistoryFile();
    TFormulaDialog dialog(QApplication::activeWindow(), formula::LoadHistory(file), [&](formula::TFormula& f) {
        const formula::TEvaluation e = f.Evaluate(before.data(), 0, result.data());
        FShow(result.data());
        shown = true;
        // A negative firstNaN means every value was a number, so the dialog shows nothing.
        return e.firstNaN < 0 ? std::string() : formula::NotANumberText(e.firstNaN);
    });
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (shown) FRestore();  // the view as it was; OK then redraws what it takes
    if (!ok) return;
    formula::TFormula f;
    if (f.SetExpression(dialog.Expression())) return;
    f.Evaluate(before.data(), 0, result.data());
    if (result != before) FReplace(result.data());  // the same waveform is no change: still saved
    Remember(file, dialog.Expression());
}

bool TFormulaTool::RunOnFrames(QWidget* parent, std::vector<TFrame>& frames,
                               const std::function<void(const std::vector<TFrame>&)>& preview)
{
    // Each keystroke evaluates from these untouched frames, so previews never build on each other;
    // frames itself changes only after OK.
    const std::vector<TFrame> before = frames;
    std::vector<TFrame> result = frames;
    const int count = static_cast<int>(frames.size());
    // Every frame of the range from its own w and its t.
    auto evaluate = [&](formula::TFormula& f) {
        std::string said;
        for (int k = 0; k < count; ++k) {
            const auto e = f.Evaluate(before[static_cast<std::size_t>(k)].data(), formula::FrameT(k, count),
                                      result[static_cast<std::size_t>(k)].data());
            // Only the first frame with a value that is not a number is reported, together with
            // its index.
            if (e.firstNaN >= 0 && said.empty()) said = formula::NotANumberText(e.firstNaN, k);
        }
        return said;
    };
    const std::string file = formula::HistoryFile();
    TFormulaDialog dialog(parent, formula::LoadHistory(file), [&](formula::TFormula& f) {
        const std::string said = evaluate(f);
        preview(result);
        return said;
    });
    const bool ok = dialog.exec() == QDialog::Accepted;
    // Called with no frames whatever the answer, so the caller's preview ends before frames
    // change.
    preview({});
    if (!ok) return false;
    formula::TFormula f;
    // The accepted text is parsed again because the dialog's formula stays private to it; a text
    // that does not parse changes nothing.
    if (f.SetExpression(dialog.Expression())) return false;
    evaluate(f);
    frames = result;
    Remember(file, dialog.Expression());
    return true;
}
