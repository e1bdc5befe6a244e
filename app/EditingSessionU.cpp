/*
 * Ties the editor's waveform buffer to two records: TWaveHistory for undo and TRecoveryCopy for
 * the copy on disk. A step goes to the history first and reaches the recovery copy only when the
 * history reports it recorded one. At start RecoverCopies offers each leftover copy; the first
 * accepted is restored here and later ones go to new processes started with --recover. End
 * discards the copy, and the destructor calls End.
 */
#include "EditingSessionU.h"

#include "platform/Application.h"
#include "platform/ExportFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>

#include <algorithm>
#include <cstdlib>

TEditingSession::TEditingSession(QObject* window, std::int16_t* wave, std::function<void(const QString&)> say)
    : FWave(wave), FSay(std::move(say)), FHistory(std::make_unique<TWaveHistory>(wave))
{
    // Both environment values are passed as getenv returns them, null when unset.
    FRecoveryFolder = PerUserStateDir(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    // Told on the copy's own thread; the window hears of it on its own.
    FRecovery = std::make_unique<TRecoveryCopy>(FRecoveryFolder, FWave, [this, window](const std::string&) {
        // The failure callback only queues TellRecoveryOff onto the window's thread.
        QMetaObject::invokeMethod(window, [this] { TellRecoveryOff(); }, Qt::QueuedConnection);
    });
    OnRecoverElsewhere = [](const std::string& path) {
        // A detached copy of this program is started with "--recover" and the copy's path.
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {"--recover", QString::fromStdString(path)});
    };
}

TEditingSession::~TEditingSession() { End(); }

void TEditingSession::End()
{
    // The copy on disk is discarded before the object goes; afterwards FRecovery is null.
    if (FRecovery) FRecovery->Discard();
    FRecovery.reset();
}

void TEditingSession::RecordStep()
{
    // The recovery copy records only what the history recorded, and only while it still exists.
    if (FHistory->Record(FWave) && FRecovery) FRecovery->Record(FWave);
}

void TEditingSession::MarkClean()
{
    FHistory->MarkClean(FWave);
    FRecovery->MarkClean(FWave);
}

bool TEditingSession::Undo()
{
    // A pending change is recorded first, so undo returns to the state before it rather than
    // dropping it.
    RecordStep();
    if (!FHistory->Undo(FWave)) return false;
    FRecovery->Undo();
    return true;
}

bool TEditingSession::Redo()
{
    RecordStep();
    if (!FHistory->Redo(FWave)) return false;
    FRecovery->Redo();
    return true;
}

// ---- the recovery copy ----

void TEditingSession::TellRecoveryOff()
{
    // Said once per session, however often the copy fails.
    if (FToldRecoveryOff) return;
    FToldRecoveryOff = true;
    FSay("復元用のコピーを保存できません（復元は無効）");
}

void TEditingSession::Restore(const recovery::TState& state)
{
    // The history is rebuilt from the state, then OnRestore runs, then the recovery copy takes the
    // same state.
    FHistory = std::make_unique<TWaveHistory>(state.history);
    OnRestore(state);
    FRecovery->Replace(state);
}

void TEditingSession::TellSetAside(TOrphanCopy& copy, const std::string& why)
{
    const QString path = QString::fromStdString(copy.Path());
    // SetAside returns the new name, or an empty string when renaming failed.
    const std::string aside = copy.SetAside();
    Application->MessageBox("復元用のファイル " + path + " は読み込めません（" + QString::fromStdString(why) + "）。\n" +
                                (aside.empty() ? QString("名前を変えられなかったため、そのまま残しました。")
                                               : QString::fromStdString(aside) + " に名前を変えて残しました。"),
                            "");
}

namespace {
QString RecoveryQuestion(const TOrphanCopy& copy, const recovery::TState& state)
{
    // ModifiedNs is in nanoseconds; dividing by 1'000'000 gives the milliseconds QDateTime
    // expects.
    const QString when = QDateTime::fromMSecsSinceEpoch(copy.ModifiedNs() / 1'000'000).toString("yyyy/MM/dd HH:mm:ss");
    const QString name = state.saveName.empty() ? QString("なし") : QString::fromStdString(state.saveName);
    return "保存されていない波形データが残っています。\n最後の変更: " + when + "\n保存先の名前: " + name +
           "\n\n復元しますか?（「いいえ」でこのデータを削除します）";
}
}  // namespace

bool TEditingSession::RecoverCopies()
{
    bool restored = false;
    for (TOrphanCopy& copy : recovery::FindOrphans(FRecoveryFolder)) {
        const recovery::TDecoded content = copy.Read();
        // An unreadable copy is set aside and the loop goes on to the next one.
        if (!content.state) {
            TellSetAside(copy, content.why);
            continue;
        }
        switch (Application->UI().AskYesNo(RecoveryQuestion(copy, *content.state), TMsgDlgType::mtConfirmation)) {
        case mrNo:
            copy.Remove();
            break;
        case mrYes:
            // Only one copy is restored in this window; any later accepted copy is let go and
            // opened by another process.
            if (restored) {
                const std::string path = copy.Path();
                copy.LetGo();
                OnRecoverElsewhere(path);
                break;
            }
            Restore(*content.state);
            // Ours on disk before the old one goes: never no copy at all.
            if (FRecovery->Flush(std::chrono::seconds(5))) copy.Remove();
            // restored is set even when the flush timed out; the old copy is then left on disk.
            restored = true;
            break;
        default:  // no answer: asked again at the next start
            break;
        }
    }
    return restored;
}

bool TEditingSession::RecoverFrom(const std::string& path)
{
    // Open yields nothing when the file is gone or in use, and the message says so.
    std::optional<TOrphanCopy> copy = TOrphanCopy::Open(path);
    if (!copy) {
        Application->MessageBox("復元用のファイル " + QString::fromStdString(path) +
                                    " は、ほかのMORLIXのウィンドウが使っているか、もうありません。",
                                "");
        return false;
    }
    const recovery::TDecoded content = copy->Read();
    if (!content.state) {
        TellSetAside(*copy, content.why);
        return false;
    }
    Restore(*content.state);
    // The old file is removed only after this session's copy is flushed within five seconds.
    if (FRecovery->Flush(std::chrono::seconds(5))) copy->Remove();
    return true;
}

void TEditingSession::KeepForNextStart()
{
    // Records any pending change and flushes it, without discarding, so the copy remains for the
    // next start.
    RecordStep();
    FRecovery->Flush(std::chrono::seconds(5));
}
