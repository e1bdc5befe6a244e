#include "morlix_main.h"

#include "MenuBarU.h"
#include "PianoKeysU.h"
#include "instrument/KeyboardLayoutU.h"
#include "instrument/MidiInputU.h"
#include "preview/HarmonicDrawU.h"
#include "preview/PreviewU.h"
#include "preview/SpectrumViewU.h"
#include "preview/WaveViewU.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/SoundService.h"
#include "wave/ReadWaveU.h"
#include "wave/ClipboardU.h"
#include "wave/SynthExportU.h"
#include "platform/Files.h"
#include "wave/CycleExtractU.h"
#include "wave/FileKindU.h"
#include "wave/SampleTextU.h"
#include "wave/VrfFileU.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QDateTime>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <array>
#include <iterator>

#include "glyphs/glyph0_new.xpm"
#include "glyphs/glyph1_open.xpm"
#include "glyphs/glyph2_disk.xpm"
#include "glyphs/glyph3_save.xpm"
#include "glyphs/glyph4_play.xpm"
#include "glyphs/glyph5_import.xpm"
#include "glyphs/glyph6_left.xpm"
#include "glyphs/glyph7_right.xpm"
#include "glyphs/glyph8_spectrum.xpm"

TForm1* Form1 = nullptr;

std::string GetAppDir() { return QCoreApplication::applicationDirPath().toStdString() + "/"; }

namespace {
const char* const kDesignedFont = "ＭＳ Ｐゴシック";

QFont DesignedFont()
{
    // The designed face is not on Linux; a proportional Japanese Gothic
    // stands in under its name.
    QFont::insertSubstitutions(kDesignedFont, {"IPAPGothic", "Noto Sans CJK JP"});
    QFont font(kDesignedFont);
    font.setPixelSize(12);
    return font;
}

TFileKind KindOf(const QString& fileName) { return KindOfFile(fileName.toStdString()); }

QWidget* MakeSeparator(QWidget* bar, int left)
{
    auto* sep = new QFrame(bar);
    sep->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    sep->setGeometry(left, 2, 8, 22);
    return sep;
}
}  // namespace

TForm1::TForm1() : TForm(536, 452)
{
    setWindowTitle("MORLIX Ver.0.1b  - VORNユーザー波形エディタ -");
    setFont(DesignedFont());

    for (const char* const* xpm :
         {glyph0_new_xpm, glyph1_open_xpm, glyph2_disk_xpm, glyph3_save_xpm, glyph4_play_xpm,
          glyph5_import_xpm, glyph6_left_xpm, glyph7_right_xpm, glyph8_spectrum_xpm})
        ImageList1.emplace_back(QPixmap(xpm));

    Image2 = new TImage(this, 8, 8, 513, 97);
    Image1 = new TImage(this, 8, 112, 513, 257);
    ScrollBar1 = new TScrollBar(this, 8, 376, 512, 17, 0, waveview::kMaxScroll, 0);

    ToolBar1 = new QWidget(this);
    ToolBar1->setGeometry(0, 404, 536, 29);
    auto button = [this](int left, int glyph, const char* hint, bool check = false) {
        auto* b = new QToolButton(ToolBar1);
        b->setGeometry(left, 2, 23, 22);
        b->setAutoRaise(true);
        b->setIcon(ImageList1[static_cast<std::size_t>(glyph)]);
        b->setIconSize(QSize(16, 16));
        b->setCheckable(check);
        b->setFocusPolicy(Qt::NoFocus);
        SetHint(b, QString::fromUtf8(hint));
        return b;
    };
    ButtonNew = button(0, 0, "データをクリアします。");
    Button = button(23, 1, "波形データを読み込みます。");
    ToolButton7 = button(46, 3, "波形データを保存します。");
    ToolButton6 = MakeSeparator(ToolBar1, 69);
    ButtonPlay = button(77, 4, "１秒間の簡易視聴と同時に、VORN用WAVEデータを生成します。");
    ToolButton3 = button(100, 8, "視聴時に整数倍音構成を表示します。（FFT）", true);
    ToolButton3->setChecked(true);
    ToolButton4 = MakeSeparator(ToolBar1, 123);
    ToolButton1 = button(131, 5, "WAVEファイルから波形データを取り込みます。");
    ToolButton2 = MakeSeparator(ToolBar1, 154);
    ToolButton5 = button(162, 6, "波形を左へ１サンプル分シフトします。");
    ToolButton8 = button(185, 7, "波形を右へ１サンプル分シフトします。");
    ToolButton9 = MakeSeparator(ToolBar1, 208);
    ScrollBar2 = new TScrollBar(ToolBar1, 216, 2, 305, 22, 0, 100, 80);
    SetHint(ScrollBar2, "簡易視聴音量(0-100%)");
    // The designed tab order: the volume first, then the view's scroll bar.
    setTabOrder(ScrollBar2, ScrollBar1);
    ScrollBar2->setFocus();

    StatusBar1 = new TStatusBar(this, 0, 433, 536, 19, {64, 64, 50});

    OpenDialog1.Filter = "WAVEファイル|*.wav";
    OpenDialog1.Title = "WAVEデータの取り込み -MORLIX-";
    OpenDialog2.Filter = "MORLIX波形ファイル|*.vrf";
    OpenDialog2.DefaultExt = "vrf";
    SaveDialog1.Filter = "MORLIX波形ファイル|*.vrf";
    SaveDialog1.DefaultExt = "vrf";

    // Every handler runs guarded: what it does not catch goes to the
    // default error report and the program goes on.
    auto click = [this](QToolButton* b, auto handler) {
        QObject::connect(b, &QToolButton::clicked, b, [this, b, handler] { RunCommand([&] { handler(b); }); });
    };
    click(ButtonNew, [this](QObject* s) { ButtonNewClick(s); });
    click(Button, [this](QObject* s) { ButtonClick(s); });
    click(ToolButton7, [this](QObject* s) { ToolButton7Click(s); });
    click(ButtonPlay, [this](QObject* s) { ButtonPlayClick(s); });
    click(ToolButton3, [this](QObject* s) { ToolButton3Click(s); });
    click(ToolButton1, [this](QObject* s) { ToolButton1Click(s); });
    click(ToolButton5, [this](QObject* s) { ToolButton5Click(s); });
    click(ToolButton8, [this](QObject* s) { ToolButton8Click(s); });
    connect(ScrollBar1, &QScrollBar::valueChanged, this,
            [this] { Application->Guard([this] { ScrollBar1Change(ScrollBar1); }); });
    connect(ScrollBar2, &QScrollBar::valueChanged, this,
            [this] { Application->Guard([this] { ScrollBar2Change(ScrollBar2); }); });
    Image1->OnMouseDown = [this](TMouseButton b, TShiftState s, int x, int y) {
        RecordStep();
        Application->Guard([&] { Image1MouseDown(Image1, b, s, x, y); });
    };
    Image1->OnMouseMove = [this](TShiftState s, int x, int y) {
        Application->Guard([&] { Image1MouseMove(Image1, s, x, y); });
    };
    Image1->OnMouseUp = [this](TMouseButton b, TShiftState s, int x, int y) {
        Application->Guard([&] { Image1MouseUp(Image1, b, s, x, y); });
        RecordStep();  // a stroke is one step, from press to release
    };
    // The strip takes a press only for drawing harmonics; a stroke is one step,
    // and either button's stroke keeps the pointer until it ends.
    Image2->HoldingButtons = ssLeft | ssRight;
    Image2->OnMouseDown = [this](TMouseButton b, TShiftState s, int x, int y) {
        RecordStep();
        Application->Guard([&] { Image2MouseDown(Image2, b, s, x, y); });
    };
    Image2->OnMouseMove = [this](TShiftState s, int x, int y) {
        Application->Guard([&] { Image2MouseMove(Image2, s, x, y); });
    };
    Image2->OnMouseUp = [this](TMouseButton, TShiftState, int, int) {
        FStripDrawing = false;
        RecordStep();
    };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(this, canClose); };
    OnAcceptFile = [](const QString& name) { return KindOf(name) != TFileKind::Other; };
    OnDropFile = [this](const QString& name) { RunCommand([&] { DropFile(name); }); };
    FormCreate(this);
    InstallCommands();
    FHistory = std::make_unique<TWaveHistory>(FWave);
    FRecoveryFolder = PerUserStateDir(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    // Told on the copy's own thread; the window hears of it on its own.
    FRecovery = std::make_unique<TRecoveryCopy>(FRecoveryFolder, FWave, [this](const std::string&) {
        QMetaObject::invokeMethod(this, [this] { TellRecoveryOff(); }, Qt::QueuedConnection);
    });
    OnRecoverElsewhere = [](const std::string& path) {
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {"--recover", QString::fromStdString(path)});
    };
}

// Every command of the window, with its keys and its place in the menu bar
// on demand. The keys work whichever control has the focus; a command with a
// button runs as a click on it would, so key, menu and button are one.
void TForm1::InstallCommands()
{
    std::vector<QWidget*> designed = {Image2, Image1, ScrollBar1, ToolBar1, StatusBar1};
    FMenuBar = new TMenuBarOnDemand(this, designed, height());
    QMenuBar* bar = FMenuBar->Bar();

    auto clickOf = [](QToolButton* b) { return std::function<void()>([b] { b->click(); }); };
    auto guarded = [this](void (TForm1::*handler)(QObject*)) {
        return std::function<void()>([this, handler] { Application->Guard([&] { (this->*handler)(this); }); });
    };
    auto command = [this](auto handler) { return std::function<void()>([this, handler] { RunCommand(handler); }); };
    auto add = [this](QMenu* menu, const char* text, std::function<void()> run, QList<QKeySequence> keys = {},
                      bool repeat = false) {
        QString label = QString::fromUtf8(text);
        if (!keys.isEmpty()) label += "\t" + keys.first().toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(label);
        // The key is a shortcut of the window, not of the action: it works
        // while the bar is hidden, and the bar only names it.
        connect(action, &QAction::triggered, this, run);
        for (const QKeySequence& k : keys) {
            auto* shortcut = new QShortcut(k, this);
            shortcut->setAutoRepeat(repeat);
            connect(shortcut, &QShortcut::activated, this, run);
        }
    };

    QMenu* file = bar->addMenu("ファイル(&F)");
    add(file, "新規(&N)", clickOf(ButtonNew), {QKeySequence(Qt::CTRL | Qt::Key_N)});
    add(file, "開く(&O)...", clickOf(Button), {QKeySequence(Qt::CTRL | Qt::Key_O)});
    add(file, "保存(&S)...", clickOf(ToolButton7), {QKeySequence(Qt::CTRL | Qt::Key_S)});
    file->addSeparator();
    add(file, "WAVEファイルの取り込み(&I)...", clickOf(ToolButton1), {QKeySequence(Qt::CTRL | Qt::Key_I)});
    add(file, "録音から１周期を切り出す(&E)...", command([this] { ExtractFromRecording(this); }));
    add(file, "書き出し先フォルダ(&D)...", guarded(&TForm1::ChooseExportFolder));
    add(file, "他のシンセサイザー用に書き出す(&T)...", guarded(&TForm1::ExportForSynth));
    file->addSeparator();
    add(file, "終了(&X)", [this] { close(); }, {QKeySequence(Qt::CTRL | Qt::Key_Q)});

    QMenu* edit = bar->addMenu("編集(&E)");
    add(edit, "元に戻す(&U)", guarded(&TForm1::EditUndo), {QKeySequence(Qt::CTRL | Qt::Key_Z)}, true);
    add(edit, "やり直し(&R)", guarded(&TForm1::EditRedo),
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}, true);
    edit->addSeparator();
    add(edit, "コピー(&C)", guarded(&TForm1::EditCopy), {QKeySequence(Qt::CTRL | Qt::Key_C)});
    add(edit, "貼り付け(&P)", command([this] { EditPaste(this); }), {QKeySequence(Qt::CTRL | Qt::Key_V)});
    edit->addSeparator();
    add(edit, "サンプル値(&V)...", command([this] { EditSampleValues(this); }));

    QMenu* wave = bar->addMenu("波形(&W)");
    add(wave, "左へシフト(&L)", clickOf(ToolButton5), {QKeySequence(Qt::CTRL | Qt::Key_Left)}, true);
    add(wave, "右へシフト(&R)", clickOf(ToolButton8), {QKeySequence(Qt::CTRL | Qt::Key_Right)}, true);
    QMenu* shapesMenu = wave->addMenu("基本波形(&S)");
    const std::pair<shapes::TShape, const char*> shapeItems[] = {
        {shapes::TShape::Sine, "サイン波(&S)"},     {shapes::TShape::Triangle, "三角波(&T)"},
        {shapes::TShape::Saw, "ノコギリ波(&A)"},    {shapes::TShape::Square, "矩形波(&Q)"},
        {shapes::TShape::Noise, "ノイズ(&N)"},
    };
    for (auto [shape, text] : shapeItems) add(shapesMenu, text, command([this, shape] { RunShape(shape); }));
    QMenu* effectsMenu = wave->addMenu("エフェクト(&E)");
    const std::pair<effects::TEffect, const char*> effectItems[] = {
        {effects::TEffect::Normalize, "ノーマライズ(&N)"},
        {effects::TEffect::Invert, "上下反転(&I)"},
        {effects::TEffect::Reverse, "左右反転(&R)"},
        {effects::TEffect::RemoveDc, "直流成分の除去(&D)"},
        {effects::TEffect::Smooth, "スムージング(&S)"},
        {effects::TEffect::RotateToZero, "ゼロクロスから開始(&Z)"},
        {effects::TEffect::OctaveUp, "１オクターブ上(&O)"},
    };
    for (auto [effect, text] : effectItems) add(effectsMenu, text, command([this, effect] { RunEffect(effect); }));

    QMenu* play = bar->addMenu("再生(&P)");
    add(play, "視聴(&P)", clickOf(ButtonPlay), {QKeySequence(Qt::Key_Space)});
    add(play, "ループ再生(&L)", guarded(&TForm1::ToggleLoop), {QKeySequence(Qt::Key_L)});
    play->addSeparator();
    FPianoKeys = new TPianoKeys(this, [this](int note, bool on) { Application->Guard([&] { PlayNote(note, on); }); });
    FOctaveItem = play->addAction("");
    FOctaveItem->setEnabled(false);  // says where the keys play; nothing to run
    add(play, "１オクターブ上(&U)", [this] { FPianoKeys->OctaveUp(); ShowOctave(); }, {QKeySequence(Qt::CTRL | Qt::Key_Up)});
    add(play, "１オクターブ下(&D)", [this] { FPianoKeys->OctaveDown(); ShowOctave(); }, {QKeySequence(Qt::CTRL | Qt::Key_Down)});
    ShowOctave();
    FMidiMenu = play->addMenu("MIDI入力(&M)");
    connect(FMidiMenu, &QMenu::aboutToShow, this, [this] { FillMidiMenu(); });

    QMenu* help = bar->addMenu("ヘルプ(&H)");
    add(help, "キーとマウス(&K)...", guarded(&TForm1::ShowKeys));
    add(help, "MORLIXについて(&A)...", guarded(&TForm1::ShowAbout));
}

TForm1::~TForm1() { FormClose(this); }

void TForm1::FormCreate(QObject*)
{
    FSoundBuf = std::make_unique<std::vector<std::uint8_t>>(1);
    FSpline = std::make_unique<TSpline>();
    FFFT = std::make_unique<TFFT>();
    FWriteWave = std::make_unique<TWriteWave>();
    Application->OnHint = [this] { ShowHint(Application); };
    FDrawing = false;
    // Double buffering needs no switch: Qt paints every widget through a back buffer.
    for (auto& s : FWave) s = 0;
    ClearWaveView();
    FVolume = ScrollBar2->value();
}

void TForm1::FormClose(QObject*)
{
    // A normal end, whatever the answer to the question: the copy goes.
    if (FRecovery) FRecovery->Discard();
    FRecovery.reset();
    StopLoop();
    FMidi.reset();  // its thread posts no more
    FMidiTarget.store(nullptr);
    if (FInstrument) SoundService().SetMixer(nullptr, nullptr);
    FInstrument.reset();
    if (Application && Application->OnHint) Application->OnHint = nullptr;
    FWriteWave.reset();
    FSpline.reset();
    FFFT.reset();
    // Nothing may play from the block once it is gone.
    SoundService().Stop();
    FSoundBuf.reset();
}

void TForm1::ShowHint(QObject*)
{
    if (!Application->Hint().isEmpty()) {
        StatusBar1->SetSimplePanel(true);
        StatusBar1->SetSimpleText(Application->Hint());
    } else {
        StatusBar1->SetSimplePanel(false);
    }
}

// ---- waveform document ----

void TForm1::StoreSample(int index, int value)
{
    FWave[index] = static_cast<std::int16_t>(value);
    FPenPoint = {index, value};
    FModified = true;
    DrawWave();
}

void TForm1::ToolButton5Click(QObject*)
{
    const std::int16_t t = FWave[0];
    for (int i = 0; i <= 254; ++i) FWave[i] = FWave[i + 1];
    FWave[255] = t;
    FModified = true;
    DrawWave();
}

void TForm1::ToolButton8Click(QObject*)
{
    const std::int16_t t = FWave[255];
    for (int i = 255; i >= 1; --i) FWave[i] = FWave[i - 1];
    FWave[0] = t;
    FModified = true;
    DrawWave();
}

// ---- wave view and pen ----

void TForm1::ClearWaveView() { waveview::Clear(Image1->Canvas()); }

void TForm1::DrawWave()
{
    waveview::Draw(Image1->Canvas(), FWave, ScrollBar1->value());
    FollowLoop();  // every change of the waveform is redrawn: the loop hears it too
}

void TForm1::Image1MouseDown(QObject*, TMouseButton, TShiftState Shift, int X, int Y)
{
    FDrawing = true;
    const int P = ScrollBar1->value();
    const int index = waveview::IndexAt(X, P, false);
    const int value = waveview::ValueAt(Y);
    // Shift + press: a straight line from the pen's last point, then the stroke goes on.
    if ((Shift & ssShift) && FPenPoint && (Shift & (ssLeft | ssRight)))
        DrawLine(index, Shift & ssLeft ? std::optional<int>(value) : std::nullopt);
    else if (Shift & ssLeft)
        StoreSample(index, value);
    else if (Shift & ssRight)
        StoreSample(index, 0);
}

void TForm1::DrawLine(int index, std::optional<int> value)
{
    // The right button's line is zero from end to end.
    const auto [from, fromValue] = *FPenPoint;
    effects::DrawLine(FWave, from, value ? fromValue : 0, index, value.value_or(0));
    FPenPoint = {index, value.value_or(0)};
    FModified = true;
    DrawWave();
}

void TForm1::Image1MouseMove(QObject*, TShiftState Shift, int X, int Y)
{
    const int P = ScrollBar1->value();
    const int index = waveview::IndexAt(X, P, true);
    const int value = waveview::ValueAt(Y);
    StatusBar1->SetPanelText(0, QString("X = %1").arg(index));
    StatusBar1->SetPanelText(1, QString("Y = %1").arg(value));
    if (Shift & ssLeft) {
        if (FDrawing) StoreSample(index, value);
    } else if (Shift & ssRight) {
        StoreSample(index, 0);
    }
}

void TForm1::Image1MouseUp(QObject*, TMouseButton, TShiftState, int, int) { FDrawing = false; }

void TForm1::ScrollBar1Change(QObject*)
{
    ClearWaveView();
    DrawWave();
    StatusBar1->SetPanelText(0, QString("X += %1").arg(ScrollBar1->value()));
}

// ---- files ----

namespace {
TModalResult AskToSave()
{
    return Application->UI().AskYesNoCancel("現在の波形データを保存しますか?", TMsgDlgType::mtConfirmation);
}
}  // namespace

// Asks before unsaved changes would be lost. Returns false when the command
// must stop: Cancel, or Yes with a save that did not happen (the flag is
// still set then), so changes are never dropped by a cancelled save dialog.
bool TForm1::SaveChangesFirst()
{
    if (!FModified) return true;
    switch (AskToSave()) {
    case mrCancel:
        return false;
    case mrYes:
        ToolButton7Click(this);
        return !FModified;
    default:
        return true;
    }
}

void TForm1::ButtonNewClick(QObject*)
{
    if (!SaveChangesFirst()) return;
    FModified = false;
    for (auto& s : FWave) s = 0;
    FPenPoint.reset();
    DrawWave();
    MarkClean();
}

void TForm1::ButtonClick(QObject*)
{
    if (!SaveChangesFirst()) return;
    if (!OpenDialog2.Execute()) return;
    OpenVrf(OpenDialog2.FileName);
}

void TForm1::OpenVrf(const QString& fileName)
{
    std::int16_t loaded[256];
    // Open and read errors reach the default error report; nothing changes.
    if (!vrf::Load(fileName.toStdString(), loaded)) {
        Application->MessageBox("不正なVRFファイルです", "");
        return;
    }
    std::copy(std::begin(loaded), std::end(loaded), FWave);
    FPenPoint.reset();
    DrawWave();
    FModified = false;
    MarkClean();
}

void TForm1::ToolButton7Click(QObject*)
{
    if (!SaveDialog1.Execute()) return;
    SaveDialog1.FileName = QString::fromStdString(vrf::ForceExtension(SaveDialog1.FileName.toStdString()));
    FRecovery->SetSaveName(SaveDialog1.FileName.toStdString());
    // Written whole or not at all; a failure leaves the flag set and is reported.
    vrf::Save(SaveDialog1.FileName.toStdString(), FWave);
    FModified = false;
    MarkClean();
}

void TForm1::CheckFileSave()
{
    if (!SaveChangesFirst()) Abort();
}

void TForm1::FormCloseQuery(QObject*, bool& CanClose)
{
    try {
        CheckFileSave();
    } catch (...) {
        CanClose = false;  // Cancel, or a save that failed: stay open, silently
    }
}

// ---- preview ----

void TForm1::ButtonPlayClick(QObject*) { PlayPreview(); }

void TForm1::ScrollBar2Change(QObject*)
{
    FVolume = ScrollBar2->value();
    FollowLoop();
}

void TForm1::PlayPreview()
{
    StopLoop();  // the preview stops whatever plays, the loop too
    preview::InterpolateWave(*FSpline, FWave, FSound);
    for (int i = 0; i < preview::kSoundValues; ++i)
        FWriteWave->SetSample(static_cast<std::int16_t>(i), static_cast<std::int16_t>(FSound[i]));
    DrawSpectrum();
    FWriteWave->Volume = static_cast<std::int16_t>(FVolume);
    SoundService().Stop();  // before the block is rebuilt
    FWriteWave->MakePreview(*FSoundBuf);
    SoundService().PlayAsync(FSoundBuf->data(), FSoundBuf->size());
    // The user's data folder is made, and named in panel 2, the first time
    // a preview writes there.
    const bool firstInUsersFolder = FExportFolder.PerUser && !FToldExportFolder;
    if (firstInUsersFolder) MakeFolderFor(FExportFolder);
    const std::string exportFile = ExportDir() + "InportThis.wav";
    FWriteWave->SaveToFile(exportFile);
    if (firstInUsersFolder) {
        StatusBar1->SetPanelText(2, "書き出し先: " + QString::fromStdString(exportFile));
        FToldExportFolder = true;
    }
}

// The toggle flips by itself; the strip follows at the next preview.
void TForm1::ToolButton3Click(QObject*) {}

void TForm1::DrawSpectrum()
{
    spectrumview::Draw(Image2->Canvas(), *FFFT, FSound, ToolButton3->isChecked());
}

// ---- import ----

void TForm1::ToolButton1Click(QObject*)
{
    if (!OpenDialog1.Execute()) return;
    ImportWave(OpenDialog1.FileName);
}

void TForm1::ImportWave(const QString& fileName)
{
    {
        TReadWave reader([](const std::string& text) { Application->MessageBox(QString::fromStdString(text), ""); });
        // An open error leaves here, before the redraw.
        if (reader.LoadFromFile(fileName.toStdString())) {
            std::int32_t values[256];
            reader.GetWave(values);
            for (int i = 0; i < 256; ++i) FWave[i] = SampleFromResampled(values[i]);
            FModified = true;
            FPenPoint.reset();
        }
    }
    DrawWave();
}

// ---- undo and redo ----

void TForm1::RecordStep()
{
    if (FHistory && FHistory->Record(FWave)) FRecovery->Record(FWave);
}

void TForm1::MarkClean()
{
    FHistory->MarkClean(FWave);
    FRecovery->MarkClean(FWave);
}

// Pen edits not yet closed are a step of their own; what the command changes
// is the next one.
void TForm1::RunCommand(const std::function<void()>& command)
{
    RecordStep();
    Application->Guard(command);
    RecordStep();
}

// Like the shifts, undo and redo leave the scroll position, the spectrum, the
// sound and the export file alone. Unsaved is what differs from the last
// New, open or save.
void TForm1::EditUndo(QObject*)
{
    RecordStep();
    if (!FHistory->Undo(FWave)) return;
    FRecovery->Undo();
    FModified = !FHistory->IsClean(FWave);
    DrawWave();
}

void TForm1::EditRedo(QObject*)
{
    RecordStep();
    if (!FHistory->Redo(FWave)) return;
    FRecovery->Redo();
    FModified = !FHistory->IsClean(FWave);
    DrawWave();
}

// ---- files from outside ----

void TForm1::OpenFromOutside(const QString& FileName)
{
    switch (KindOf(FileName)) {
    case TFileKind::Waveform:
        OpenDialog2.FileName = FileName;  // the next open dialog starts here
        OpenVrf(FileName);
        break;
    case TFileKind::Wave:
        OpenDialog1.FileName = FileName;
        ImportWave(FileName);
        break;
    case TFileKind::Other:
        Application->MessageBox("ファイル " + FileName +
                                    " は開けません。\nMORLIX波形ファイル(*.vrf)かWAVEファイル(*.wav)を指定してください。",
                                "");
        break;
    }
}

void TForm1::TakeFile(const QString& FileName)
{
    RunCommand([&] { OpenFromOutside(FileName); });
}

void TForm1::TakeFileAsDropped(const QString& FileName)
{
    RunCommand([&] { DropFile(FileName); });
}

// A dropped waveform file replaces the waveform as Open does, so it asks
// about unsaved changes first; a dropped WAVE file imports straight away.
void TForm1::DropFile(const QString& fileName)
{
    if (KindOf(fileName) == TFileKind::Waveform && !SaveChangesFirst()) return;
    OpenFromOutside(fileName);
}

void TForm1::SetExportFolder(const TExportFolder& Folder)
{
    FExportFolder = Folder;
    if (!FExportFolder.Dir.empty() && FExportFolder.Dir.back() != '/') FExportFolder.Dir += '/';
    FToldExportFolder = false;
}

std::string TForm1::ExportDir() const { return FExportFolder.Dir.empty() ? GetAppDir() : FExportFolder.Dir; }

// ---- loop audition ----

void TForm1::ToggleLoop(QObject*)
{
    if (FLoop.Playing()) {
        StopLoop();
        return;
    }
    FLoop.Start(*FSpline, FWave, FVolume);
    StatusBar1->SetPanelText(2, "ループ再生中");
}

void TForm1::StopLoop()
{
    if (!FLoop.Playing()) return;
    FLoop.Stop();
    StatusBar1->SetPanelText(2, "");
}

void TForm1::FollowLoop()
{
    FLoop.Follow(*FSpline, FWave, FVolume);
    FollowInstrument();
}

// ---- the instrument ----

void TForm1::FollowInstrument()
{
    if (!FInstrument || (FInstrumentVolume == FVolume && std::equal(std::begin(FWave), std::end(FWave), FInstrumentWave)))
        return;
    std::int32_t sound[preview::kSoundValues];
    preview::InterpolateWave(*FSpline, FWave, sound);
    std::copy(std::begin(FWave), std::end(FWave), FInstrumentWave);
    FInstrumentVolume = FVolume;
    FInstrument->SetPeriod(sound, FVolume);  // heard from each voice's next period
}

void TForm1::EnsureInstrument()
{
    if (FInstrument) return;
    FInstrument = std::make_unique<TInstrument>();
    FollowInstrument();
    FInstrument->WaitForTables();
    SoundService().SetMixer([](void* i, float* out, int n) { static_cast<TInstrument*>(i)->Render(out, n); },
                            FInstrument.get());
    SoundService().OpenForMixing();  // without a device the notes are silent; all else goes on
    FNoteTimer = new QTimer(this);
    FNoteTimer->setInterval(50);
    connect(FNoteTimer, &QTimer::timeout, this, [this] { NoteShown(); });
    FMidiTarget.store(FInstrument.get());
}

void TForm1::PlayNote(int Note, bool On)
{
    if (!FInstrument && !On) return;
    EnsureInstrument();
    TNoteEvent e;
    e.kind = On ? TNoteEvent::NoteOn : TNoteEvent::NoteOff;
    e.note = static_cast<std::uint8_t>(Note);
    e.velocity = 127;
    FInstrument->Post(TInstrument::Keyboard, e);
    if (On) ShowNote(Note);
}

void TForm1::ShowNote(int Note)
{
    if (!FShowingNote) FPanel2Before = StatusBar1->PanelText(2);
    FShowingNote = true;
    FSilentTicks = 0;
    StatusBar1->SetPanelText(2, QString("%1 %2 Hz")
                                    .arg(QString::fromStdString(keyboard_layout::NoteName(Note)))
                                    .arg(TInstrument::Frequency(Note), 0, 'f', 1));
    FNoteTimer->start();
}

void TForm1::StartMidi()
{
    // On RtMidi's thread: straight into the instrument's MIDI queue; the
    // window hears of notes (and makes the instrument for the first) on its own.
    FMidi = std::make_unique<TMidiInput>([this](const TNoteEvent& e) {
        TInstrument* target = FMidiTarget.load(std::memory_order_acquire);
        if (target) target->Post(TInstrument::Midi, e);
        if (e.kind != TNoteEvent::NoteOn && target) return;
        QMetaObject::invokeMethod(this, [this, e, posted = target != nullptr] {
            Application->Guard([&] {
                EnsureInstrument();
                if (!posted) FInstrument->Post(TInstrument::Midi, e);
                if (e.kind == TNoteEvent::NoteOn) ShowNote(e.note);
            });
        }, Qt::QueuedConnection);
    });
}

void TForm1::FillMidiMenu()
{
    FMidiMenu->clear();
    const auto sources = FMidi ? FMidi->Sources() : std::vector<std::string>();
    if (!FMidi || !FMidi->Open()) {
        FMidiMenu->addAction("MIDIシステムがありません")->setEnabled(false);
        return;
    }
    if (sources.empty()) FMidiMenu->addAction("入力元がありません")->setEnabled(false);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        QAction* a = FMidiMenu->addAction(QString::fromStdString(sources[i]));
        a->setCheckable(true);
        a->setChecked(sources[i] == FMidi->Connected());
        connect(a, &QAction::triggered, this, [this, i] { FMidi->Connect(i); });
    }
}

void TForm1::NoteShown()
{
    // Twice silent in a row: a note just posted has had time to start.
    if (FInstrument->Sounding() > 0) {
        FSilentTicks = 0;
        return;
    }
    if (++FSilentTicks < 2) return;
    FNoteTimer->stop();
    FShowingNote = false;
    const QString loop = "ループ再生中";
    StatusBar1->SetPanelText(2, FLoop.Playing() ? loop : FPanel2Before == loop ? QString() : FPanel2Before);
}

void TForm1::ShowOctave()
{
    const int z = FPianoKeys->ZNote();
    FOctaveItem->setText(QString("鍵盤: Z = %1、Q = %2、I = %3")
                             .arg(QString::fromStdString(keyboard_layout::NoteName(z)))
                             .arg(QString::fromStdString(keyboard_layout::NoteName(z + 12)))
                             .arg(QString::fromStdString(keyboard_layout::NoteName(z + 24))));
}

// ---- wave tools ----

void TForm1::RunEffect(effects::TEffect Effect)
{
    if (!effects::Apply(Effect, FWave)) return;
    FModified = true;
    DrawWave();
}

// The very waveforms morlix-cli generate writes with its defaults. No
// question: undo brings the old waveform back.
void TForm1::RunShape(shapes::TShape Shape)
{
    shapes::Generate(Shape, 127, 0.5, 1, FWave);
    FModified = true;
    DrawWave();
}

void TForm1::ExtractFromRecording(QObject*)
{
    QStringList patterns;
    for (const std::string& ext : extract::ReadableExtensions()) patterns << "*." + QString::fromStdString(ext);
    FRecordingDialog.Filter = "録音ファイル|" + patterns.join(' ') + "|すべてのファイル|*";
    FRecordingDialog.Title = "録音から１周期を切り出す -MORLIX-";
    if (!FRecordingDialog.Execute()) return;
    extract::TCycle cycle;
    try {
        cycle = extract::ExtractCycle(FRecordingDialog.FileName.toStdString(), {});
    } catch (const extract::TRefused& e) {
        Application->MessageBox(FRecordingDialog.FileName + ": " + QString::fromUtf8(e.what()), "");
        return;
    }
    std::copy(std::begin(cycle.wave), std::end(cycle.wave), FWave);
    FModified = true;
    DrawWave();
}

void TForm1::EditSampleValues(QObject*)
{
    QString text = QString::fromStdString(sampletext::Format(FWave));
    while (Application->UI().EditText("サンプル値 -MORLIX-", text)) {
        const std::string why = sampletext::Parse(text.toStdString(), FWave);
        if (why.empty()) {
            FModified = true;
            DrawWave();
            return;
        }
        // The text stays as typed, to be mended.
        Application->MessageBox(QString::fromStdString(why), "");
    }
}

// The choice also holds for later runs; --export-dir still wins for its run.
void TForm1::ChooseExportFolder(QObject*)
{
    QString folder = QString::fromStdString(ExportDir());
    if (!Application->UI().ChooseFolder("InportThis.wav の書き出し先フォルダ", folder)) return;
    SaveChosenExportDir(folder.toStdString());
    SetExportFolder({folder.toStdString(), false});
}

void TForm1::ShowKeys(QObject*)
{
    Application->MessageBox(
        "マウス（波形表示）\n"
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
        "  Space\t視聴\n"
        "  L\tループ再生の開始と停止\n"
        "  Z S X D C V G B H N J M\t鍵盤（Z = C4 から）\n"
        "  Q 2 W 3 E R 5 T 6 Y 7 U, I 9 O 0 P\t１オクターブ上の鍵盤\n"
        "  Ctrl+↑ / Ctrl+↓\t鍵盤を１オクターブ上 / 下へ\n"
        "  Ctrl+← / Ctrl+→\t左へ / 右へシフト\n"
        "  Ctrl+Z\t元に戻す\n"
        "  Ctrl+Y, Ctrl+Shift+Z\tやり直し\n"
        "  Ctrl+C / Ctrl+V\tコピー / 貼り付け\n"
        "  Ctrl+Q\t終了\n"
        "  Ctrl+M\tメニューバーの表示と非表示\n"
        "  F10, Alt\tメニューを開く\n"
        "  Esc\tメニューバーを閉じる\n"
        "  Tab\t音量バーと波形のスクロールバーの切り替え",
        "キーとマウス");
}

void TForm1::ShowAbout(QObject*)
{
    Application->MessageBox("MORLIX Ver.0.1b\nVORNユーザー波形エディタ", "MORLIXについて");
}

// ---- the clipboard ----

void TForm1::EditCopy(QObject*)
{
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(clipboard::Text(FWave)));
    const auto wav = preview::ExportFile(*FSpline, FWave);
    data->setData(clipboard::kWaveTypes[0], QByteArray(reinterpret_cast<const char*>(wav.data()), static_cast<qsizetype>(wav.size())));
    const auto vrf = vrf::Encode(FWave);
    data->setData(clipboard::kVrfType, QByteArray(reinterpret_cast<const char*>(vrf.data()), static_cast<qsizetype>(vrf.size())));
    QGuiApplication::clipboard()->setMimeData(data);
}

// The first form that gives a waveform wins; with none, the reason of the
// first form there was, and nothing changes.
void TForm1::EditPaste(QObject*)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    std::string why;
    auto take = [&](const clipboard::TPasted& p) {
        if (!p.why.empty()) {
            if (why.empty()) why = p.why;
            return false;
        }
        std::copy(std::begin(p.wave), std::end(p.wave), FWave);
        FModified = true;
        DrawWave();
        return true;
    };
    auto bytes = [](const QByteArray& b) { return reinterpret_cast<const std::uint8_t*>(b.constData()); };
    if (data) {
        if (data->hasFormat(clipboard::kVrfType)) {
            const QByteArray b = data->data(clipboard::kVrfType);
            if (take(clipboard::FromVrf(bytes(b), static_cast<std::size_t>(b.size())))) return;
        }
        for (const char* type : clipboard::kWaveTypes)
            if (data->hasFormat(type)) {
                const QByteArray b = data->data(type);
                if (take(clipboard::FromAudio(bytes(b), static_cast<std::size_t>(b.size())))) return;
            }
        if (data->hasText() && take(clipboard::FromText(data->text().toStdString()))) return;
    }
    Application->MessageBox(QString::fromStdString(why.empty() ? "クリップボードに波形データがありません" : why), "");
}

// ---- other synthesizers ----

// The format chosen is kept for the rest of the run; the file is written
// whole or not at all.
void TForm1::ExportForSynth(QObject*)
{
    if (!Application->UI().ChooseExportFormat(FSynthFormat)) return;
    FSynthDialog.Filter = "WAVEファイル|*.wav";
    FSynthDialog.DefaultExt = "wav";
    FSynthDialog.Title = "他のシンセサイザー用に書き出す -MORLIX-";
    if (!FSynthDialog.Execute()) return;
    synth_export::TOptions o;
    o.length = std::clamp(FSynthFormat.length, 2, 65536);
    o.bits = std::array{synth_export::TBits::U8, synth_export::TBits::S16, synth_export::TBits::S24,
                        synth_export::TBits::F32}[static_cast<std::size_t>(std::clamp(FSynthFormat.bits, 0, 3))];
    o.rate = std::clamp(FSynthFormat.rate, 1, 384000);
    o.cycleMarker = FSynthFormat.marker;
    const auto bytes = synth_export::WaveFile(FWave, o);
    WriteFileAtomically(FSynthDialog.FileName.toStdString(), bytes.data(), bytes.size());
}

// ---- drawing the harmonics ----

void TForm1::Image2MouseDown(QObject*, TMouseButton Button, TShiftState, int X, int Y)
{
    if (Button != TMouseButton::mbLeft && Button != TMouseButton::mbRight) return;
    FStripDrawing = true;
    FStripRemoving = Button == TMouseButton::mbRight;
    FStripToldNoRoom = false;
    // First the bars of the waveform as it is, as a preview would draw them.
    const auto heights = harmonic_draw::Heights(*FSpline, *FFFT, FWave);
    spectrumview::DrawHeights(Image2->Canvas(), heights.data());
    FStripBar = std::clamp(X / 8, 0, harmonic_draw::kBars - 1);
    StripSet(FStripBar, FStripBar, Y);
}

void TForm1::Image2MouseMove(QObject*, TShiftState Shift, int X, int Y)
{
    if (!FStripDrawing || !(Shift & (ssLeft | ssRight))) return;
    const int bar = std::clamp(X / 8, 0, harmonic_draw::kBars - 1);
    StripSet(FStripBar, bar, Y);
    FStripBar = bar;
}

// Every bar from one to the other, to the row's height (96 - Y, within
// 0 .. 94) or removed.
void TForm1::StripSet(int FromBar, int ToBar, int Y)
{
    const int height = std::clamp(96 - Y, 0, harmonic_draw::kTop);
    std::map<int, std::optional<int>> asked;
    for (int bar = std::min(FromBar, ToBar); bar <= std::max(FromBar, ToBar); ++bar)
        asked[bar + 1] = FStripRemoving ? std::nullopt : std::optional<int>(height);
    std::int16_t before[256];
    std::copy(std::begin(FWave), std::end(FWave), before);
    const auto result = harmonic_draw::Set(*FSpline, *FFFT, FWave, asked);
    if (result.limited && !FStripToldNoRoom) {  // once a stroke
        FStripToldNoRoom = true;
        StatusBar1->SetPanelText(2, QString::fromUtf8(harmonic_draw::kNoRoomText));
    }
    spectrumview::DrawHeights(Image2->Canvas(), result.heights.data());
    if (std::equal(std::begin(FWave), std::end(FWave), before)) return;
    FModified = true;
    DrawWave();
}

// ---- the recovery copy ----

void TForm1::TellRecoveryOff()
{
    if (FToldRecoveryOff) return;
    FToldRecoveryOff = true;
    StatusBar1->SetPanelText(2, "復元用のコピーを保存できません（復元は無効）");
}

void TForm1::Restore(const recovery::TState& state)
{
    std::copy(state.wave.begin(), state.wave.end(), FWave);
    FHistory = std::make_unique<TWaveHistory>(state.history);
    SaveDialog1.FileName = QString::fromStdString(state.saveName);
    FModified = true;  // still unsaved
    FPenPoint.reset();
    DrawWave();
    FRecovery->Replace(state);
}

void TForm1::TellSetAside(TOrphanCopy& copy, const std::string& why)
{
    const QString path = QString::fromStdString(copy.Path());
    const std::string aside = copy.SetAside();
    Application->MessageBox("復元用のファイル " + path + " は読み込めません（" + QString::fromStdString(why) + "）。\n" +
                                (aside.empty() ? QString("名前を変えられなかったため、そのまま残しました。")
                                               : QString::fromStdString(aside) + " に名前を変えて残しました。"),
                            "");
}

namespace {
QString RecoveryQuestion(const TOrphanCopy& copy, const recovery::TState& state)
{
    const QString when = QDateTime::fromMSecsSinceEpoch(copy.ModifiedNs() / 1'000'000).toString("yyyy/MM/dd HH:mm:ss");
    const QString name = state.saveName.empty() ? QString("なし") : QString::fromStdString(state.saveName);
    return "保存されていない波形データが残っています。\n最後の変更: " + when + "\n保存先の名前: " + name +
           "\n\n復元しますか?（「いいえ」でこのデータを削除します）";
}
}  // namespace

bool TForm1::RecoverCopies()
{
    bool restored = false;
    for (TOrphanCopy& copy : recovery::FindOrphans(FRecoveryFolder)) {
        const recovery::TDecoded content = copy.Read();
        if (!content.state) {
            TellSetAside(copy, content.why);
            continue;
        }
        switch (Application->UI().AskYesNo(RecoveryQuestion(copy, *content.state), TMsgDlgType::mtConfirmation)) {
        case mrNo:
            copy.Remove();
            break;
        case mrYes:
            if (restored) {
                const std::string path = copy.Path();
                copy.LetGo();
                OnRecoverElsewhere(path);
                break;
            }
            Restore(*content.state);
            // Ours on disk before the old one goes: never no copy at all.
            if (FRecovery->Flush(std::chrono::seconds(5))) copy.Remove();
            restored = true;
            break;
        default:  // no answer: asked again at the next start
            break;
        }
    }
    return restored;
}

bool TForm1::RecoverFrom(const std::string& path)
{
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
    if (FRecovery->Flush(std::chrono::seconds(5))) copy->Remove();
    return true;
}

void TForm1::KeepForNextStart()
{
    RecordStep();
    FRecovery->Flush(std::chrono::seconds(5));
}
