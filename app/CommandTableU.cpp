/*
 * Builds the main window's menu bar, held by TMenuBarOnDemand, together with every key of the
 * window. Each command is wrapped in one of three ways: clickOf clicks a form button, guarded runs
 * through Application->Guard, and command runs through form.RunCommand as one undo step. The local
 * add puts an entry in a menu, labels it with its first key and binds every key as a QShortcut on
 * the form, with auto-repeat only when asked. The grid and snap entries show the TPreciseDrawing
 * settings and change them.
 */
#include "CommandTableU.h"

#include "EditingSessionU.h"
#include "ExportPlaceU.h"
#include "MenuBarU.h"
#include "PianoKeysU.h"
#include "PlayingU.h"
#include "WaveToolsU.h"
#include "morlix_main.h"
#include "platform/Application.h"

#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QStringList>

#include <functional>
#include <utility>

namespace {
// Piano keys named as the user's layout labels them: "Z S X ..." on QWERTY.
QString PianoRow(const char* qwertyKeys)
{
    // Each character is passed through TPianoKeys::Label and the labels are joined with spaces.
    QStringList labels;
    for (const char* k = qwertyKeys; *k; ++k) labels << TPianoKeys::Label(*k);
    return labels.join(' ');
}

void ShowKeys()
{
    // The help text's %1 .. %4 are filled by the arg call below with the two piano rows, the label
    // of Z and the row above.
    Application->MessageBox(
        QString("マウス（波形表示）\n"
        "  左ボタンでドラッグ\t波形を描く\n"
        "  右ボタンでドラッグ\tサンプルを 0 にする\n"
        "  Shift + 左ボタン\t直前に描いた点から直線を引く\n"
        "  Shift + 右ボタン\t直前に描いた点から 0 の直線を引く\n"
        "マウス（倍音表示）\n"
        "  左ボタンでドラッグ\t倍音の強さを描く\n"
        "  右ボタンでドラッグ\t倍音を消す\n"
        "\n"
        "キー\n"
        "  Ctrl+N / Ctrl+O / Ctrl+S\t新規 / 開く / 保存\n"
        "  Ctrl+I\tWAVEファイルの取り込み\n"
        "  Ctrl+B\tバンクウィンドウを開く\n"
        "  Space\t視聴\n"
        "  L\tループ再生の開始と停止\n"
        "  %1\t鍵盤（%2 = C4 から）\n"
        "  %3, %4\t１オクターブ上の鍵盤\n"
        "  Ctrl+↑ / Ctrl+↓\t鍵盤を１オクターブ上 / 下へ\n"
        "  Ctrl+← / Ctrl+→\t左へ / 右へシフト\n"
        "  Ctrl+Z\t元に戻す\n"
        "  Ctrl+Y, Ctrl+Shift+Z\tやり直し\n"
        "  Ctrl+C / Ctrl+V\tコピー / 貼り付け\n"
        "  Ctrl+Q\t終了\n"
        "  Ctrl+M\tメニューバーの表示と非表示\n"
        "  F10, Alt\tメニューを開く\n"
        "  Esc\tメニューバーを閉じる\n"
        "  Tab\t音量バーと波形のスクロールバーの切り替え")
            .arg(PianoRow("ZSXDCVGBHNJM"), TPianoKeys::Label('Z'), PianoRow("Q2W3ER5T6Y7U"), PianoRow("I9O0P")),
        "キーとマウス");
}

void ShowAbout() { Application->MessageBox("MORLIX Ver.0.1b\nVORNユーザー波形エディタ", "MORLIXについて"); }
}  // namespace

TCommandTable::TCommandTable(TForm1& form)
{
    // These widgets and the form's current height are handed to TMenuBarOnDemand as they are at
    // construction.
    std::vector<QWidget*> designed = {form.Image2, form.Image1, form.ScrollBar1, form.ToolBar1, form.StatusBar1};
    FMenuBar = new TMenuBarOnDemand(&form, designed, form.height());
    QMenuBar* bar = FMenuBar->Bar();

    using TRun = std::function<void()>;
    // The button pointer is captured, so the button has to outlive the actions and shortcuts built
    // from it.
    auto clickOf = [](QToolButton* b) { return TRun([b] { b->click(); }); };
    auto guarded = [](TRun run) { return TRun([run] { Application->Guard(run); }); };
    // One undo step, none when it changes nothing.
    auto command = [&form](TRun run) { return TRun([&form, run] { form.RunCommand(run); }); };
    // repeat is false unless asked, so holding a key fires a command once; undo, redo and the
    // shifts pass true.
    auto add = [&form](QMenu* menu, const char* text, TRun run, QList<QKeySequence> keys = {}, bool repeat = false) {
        QString label = QString::fromUtf8(text);
        if (!keys.isEmpty()) label += "\t" + keys.first().toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(label);
        // The key is a shortcut of the window, not of the action: it works
        // while the bar is hidden, and the bar only names it.
        QObject::connect(action, &QAction::triggered, &form, run);
        for (const QKeySequence& k : keys) {
            auto* shortcut = new QShortcut(k, &form);
            shortcut->setAutoRepeat(repeat);
            QObject::connect(shortcut, &QShortcut::activated, &form, run);
        }
    };
    TWaveTools& tools = form.Tools();
    TPlaying& playing = form.Playing();

    QMenu* file = bar->addMenu("ファイル(&F)");
    add(file, "新規(&N)", clickOf(form.ButtonNew), {QKeySequence(Qt::CTRL | Qt::Key_N)});
    add(file, "開く(&O)...", clickOf(form.Button), {QKeySequence(Qt::CTRL | Qt::Key_O)});
    add(file, "保存(&S)...", clickOf(form.ToolButton7), {QKeySequence(Qt::CTRL | Qt::Key_S)});
    file->addSeparator();
    add(file, "WAVEファイルの取り込み(&I)...", clickOf(form.ToolButton1), {QKeySequence(Qt::CTRL | Qt::Key_I)});
    // Commands that change the waveform use command, so they form one undo step.
    add(file, "録音から１周期を切り出す(&E)...", command([&tools] { tools.ExtractFromRecording(); }));
    add(file, "書き出し先フォルダ(&D)...", guarded([&form] { form.ExportPlace().Choose(); }));
    add(file, "他のシンセサイザー用に書き出す(&T)...", guarded([&tools] { tools.ExportForSynth(); }));
    file->addSeparator();
    add(file, "バンク(&B)...", guarded([&form] { form.Bank().Open(); }), {QKeySequence(Qt::CTRL | Qt::Key_B)});
    file->addSeparator();
    // Quitting bypasses Guard and goes straight to the form's close.
    add(file, "終了(&X)", [&form] { form.close(); }, {QKeySequence(Qt::CTRL | Qt::Key_Q)});

    QMenu* edit = bar->addMenu("編集(&E)");
    add(edit, "元に戻す(&U)", guarded([&form] { form.EditUndo(&form); }), {QKeySequence(Qt::CTRL | Qt::Key_Z)}, true);
    add(edit, "やり直し(&R)", guarded([&form] { form.EditRedo(&form); }),
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}, true);
    edit->addSeparator();
    add(edit, "コピー(&C)", guarded([&tools] { tools.Copy(); }), {QKeySequence(Qt::CTRL | Qt::Key_C)});
    add(edit, "貼り付け(&P)", command([&tools] { tools.Paste(); }), {QKeySequence(Qt::CTRL | Qt::Key_V)});
    edit->addSeparator();
    add(edit, "サンプル値(&V)...", command([&tools] { tools.EditSampleValues(); }));

    // The grid and the snap: checked as they are, each change kept and shown.
    QMenu* view = bar->addMenu("表示(&V)");
    TPreciseDrawing& precise = form.Precise();
    QAction* grid = view->addAction("グリッド(&G)");
    grid->setCheckable(true);
    // The check mark starts from the current setting.
    grid->setChecked(precise.Grid());
    // A settings file that cannot be written is told; the change holds for the run.
    QObject::connect(grid, &QAction::triggered, &form, [&form, &precise](bool on) {
        Application->Guard([&] { precise.SetGrid(on); });
        // The form is told after Guard returns, so it refreshes whether or not the setting could
        // be written.
        form.PreciseDrawingChanged();
    });
    QMenu* snap = view->addMenu("スナップ(&S)");
    // A QActionGroup is exclusive by default, so exactly one snap entry stays checked.
    auto* snaps = new QActionGroup(snap);
    const std::pair<int, const char*> snapItems[] = {
        {0, "オフ(&O)"}, {4, "4ビット（16段階）(&4)"}, {5, "5ビット（32段階）(&5)"}, {6, "6ビット（64段階）(&6)"}};
    for (auto [bits, text] : snapItems) {
        QAction* a = snap->addAction(QString::fromUtf8(text));
        a->setCheckable(true);
        a->setChecked(precise.SnapBits() == bits);
        snaps->addAction(a);
        // The init-capture copies the structured binding, which a C++17 lambda cannot capture by
        // name.
        QObject::connect(a, &QAction::triggered, &form, [&form, &precise, bits = bits] {
            Application->Guard([&] { precise.SetSnapBits(bits); });
            form.PreciseDrawingChanged();
        });
    }

    QMenu* wave = bar->addMenu("波形(&W)");
    add(wave, "左へシフト(&L)", clickOf(form.ToolButton5), {QKeySequence(Qt::CTRL | Qt::Key_Left)}, true);
    add(wave, "右へシフト(&R)", clickOf(form.ToolButton8), {QKeySequence(Qt::CTRL | Qt::Key_Right)}, true);
    QMenu* shapesMenu = wave->addMenu("基本波形(&S)");
    const std::pair<shapes::TShape, const char*> shapeItems[] = {
        {shapes::TShape::Sine, "サイン波(&S)"},     {shapes::TShape::Triangle, "三角波(&T)"},
        {shapes::TShape::Saw, "ノコギリ波(&A)"},    {shapes::TShape::Square, "矩形波(&Q)"},
        {shapes::TShape::Noise, "ノイズ(&N)"},
    };
    // Each shape is copied into its own lambda and run as one undo step.
    for (auto [shape, text] : shapeItems) add(shapesMenu, text, command([&tools, shape] { tools.RunShape(shape); }));
    add(wave, "数式(&F)...", command([&form] { form.Formula().Run(); }));
    QMenu* effectsMenu = wave->addMenu("エフェクト(&E)");
    for (const TEffectItem& item : kEffectItems) {
        const effects::TEffect effect = item.effect;
        add(effectsMenu, item.text, command([&tools, effect] { tools.RunEffect(effect); }));
    }

    QMenu* play = bar->addMenu("再生(&P)");
    add(play, "視聴(&P)", clickOf(form.ButtonPlay), {QKeySequence(Qt::Key_Space)});
    add(play, "ループ再生(&L)", guarded([&playing] { playing.ToggleLoop(); }), {QKeySequence(Qt::Key_L)});
    play->addSeparator();
    // An action with no text here; it is passed, with the MIDI submenu, to playing.ShowIn.
    QAction* octave = play->addAction("");
    // The octave keys run without Guard or an undo step.
    add(play, "１オクターブ上(&U)", [&playing] { playing.OctaveUp(); }, {QKeySequence(Qt::CTRL | Qt::Key_Up)});
    add(play, "１オクターブ下(&D)", [&playing] { playing.OctaveDown(); }, {QKeySequence(Qt::CTRL | Qt::Key_Down)});
    playing.ShowIn(octave, play->addMenu("MIDI入力(&M)"));

    QMenu* help = bar->addMenu("ヘルプ(&H)");
    add(help, "キーとマウス(&K)...", guarded(ShowKeys));
    add(help, "MORLIXについて(&A)...", guarded(ShowAbout));
}
