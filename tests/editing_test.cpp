// Undo and redo, the keys, and files handed over from outside (command line
// and drops), through real key and mouse events on the window.
#include "FormProbe.h"
#include "ScriptedUI.h"
#include "TestFiles.h"
#include "WaveFixtures.h"
#include "app/EditorArgsU.h"
#include "app/MenuBarU.h"
#include "instrument/MidiInputU.h"
#include "preview/HarmonicDrawU.h"
#include "preview/PreviewU.h"
#include "wave/ClipboardU.h"
#include "wave/SynthExportU.h"
#include "wave/VrfFileU.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMenu>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <memory>
#include <sstream>

namespace {

const QString kQuestion = "ask:現在の波形データを保存しますか?";

struct Editing : ::testing::Test {
    std::unique_ptr<TForm1> form;
    TScriptScope script;
    TTempDir dir {"editing"};

    void SetUp() override
    {
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override
    {
        TForm1Probe::Modified(*form) = false;
        form.reset();
    }
    std::int16_t* wave() { return TForm1Probe::Wave(*form); }
    bool modified() { return TForm1Probe::Modified(*form); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), key, mods);
    }
    void Undo() { Key(Qt::Key_Z); }
    void Redo() { Key(Qt::Key_Y); }
    void Stroke(std::initializer_list<QPoint> points, Qt::MouseButton button = Qt::LeftButton)
    {
        auto it = points.begin();
        QTest::mousePress(form->Image1, button, {}, *it);
        for (++it; it != points.end(); ++it) QTest::mouseMove(form->Image1, *it);
        QTest::mouseRelease(form->Image1, button, {}, *(points.end() - 1));
    }
    QString Vrf(const std::string& name, std::int8_t fill)
    {
        std::int16_t w[256];
        for (auto& s : w) s = fill;
        vrf::Save(dir(name), w);
        return QString::fromStdString(dir(name));
    }
};

TEST_F(Editing, AStrokeIsOneStepAndUndoRestoresCleanness)
{
    Stroke({{9, 27}, {13, 37}, {17, 47}});  // samples 2, 3, 4
    ASSERT_EQ(wave()[2], 100);
    ASSERT_EQ(wave()[4], 80);
    Undo();
    for (int i : {2, 3, 4}) EXPECT_EQ(wave()[i], 0);
    EXPECT_FALSE(modified()) << "the waveform is the one the window started with";
    Redo();
    EXPECT_EQ(wave()[3], 90);
    EXPECT_TRUE(modified());
    Undo();
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);  // the other redo
    EXPECT_EQ(wave()[4], 80);

    // A press that writes nothing is no step; a right stroke is one.
    QTest::mouseClick(form->Image1, Qt::MiddleButton, {}, QPoint(50, 50));
    Stroke({{9, 100}, {13, 100}}, Qt::RightButton);
    EXPECT_EQ(wave()[2], 0);
    Undo();
    EXPECT_EQ(wave()[2], 100);
    EXPECT_EQ(wave()[3], 90);
    Undo();
    EXPECT_EQ(wave()[2], 0);

    // A change after undos drops what could have been redone.
    Stroke({{41, 120}});
    Redo();
    EXPECT_EQ(wave()[2], 0);
    EXPECT_EQ(wave()[10], 7);
}

TEST_F(Editing, UndoLeavesScrollSpectrumAndSoundAlone)
{
    form->ScrollBar1->setValue(40);
    Stroke({{9, 27}});
    ASSERT_EQ(wave()[42], 100);
    Key(Qt::Key_Left);  // Ctrl+Left: shift left
    EXPECT_EQ(wave()[41], 100);
    Undo();
    EXPECT_EQ(wave()[42], 100);
    EXPECT_EQ(wave()[41], 0);
    EXPECT_EQ(form->ScrollBar1->value(), 40);
    EXPECT_FALSE(form->Image2->HasPicture()) << "no preview, no spectrum";
    EXPECT_EQ(TForm1Probe::Sound(*form)[168], 0);
    // The view shows the undone waveform: sample 42 is column 2.
    EXPECT_EQ(form->Image1->Picture().pixel(9, 30), ToQRgb(clBlue));
    EXPECT_EQ(form->Image1->Picture().pixel(5, 30), ToQRgb(clWhite));
}

TEST_F(Editing, NewOpenSaveAndImportAreStepsAndSetTheCleanState)
{
    Stroke({{9, 27}});
    script.ui->answers = {mrNo};
    Key(Qt::Key_N);
    EXPECT_EQ(script.ui->shown, QStringList({kQuestion}));
    EXPECT_EQ(wave()[2], 0);
    Undo();
    EXPECT_EQ(wave()[2], 100);
    EXPECT_TRUE(modified()) << "the drawing was never saved";
    Redo();
    EXPECT_FALSE(modified());

    // A cancelled New makes no step.
    Stroke({{13, 27}});
    script.ui->answers = {mrCancel};
    Key(Qt::Key_N);
    EXPECT_EQ(wave()[3], 100);
    Undo();
    EXPECT_EQ(wave()[3], 0);
    Redo();

    // Saved: clean until something changes; undoing the save's state away
    // makes it unsaved again, redoing makes it clean.
    script.ui->files = {QString::fromStdString(dir("saved.vrf"))};
    Key(Qt::Key_S);
    EXPECT_FALSE(modified());
    Key(Qt::Key_Right);  // Ctrl+Right: shift right
    Undo();
    EXPECT_FALSE(modified());
    Undo();
    EXPECT_TRUE(modified());
    Redo();
    EXPECT_FALSE(modified());

    // Open replaced the waveform: one step.
    script.ui->files = {Vrf("fives.vrf", 5)};
    Key(Qt::Key_O);
    EXPECT_EQ(wave()[200], 5);
    EXPECT_FALSE(modified());
    Undo();
    EXPECT_EQ(wave()[200], 0);
    EXPECT_EQ(wave()[3], 100);
    EXPECT_TRUE(modified());
    Redo();

    // An accepted import is a step; a refused one is not.
    WriteFile(dir("bad.wav"), std::vector<std::uint8_t>(40, 1));
    script.ui->files = {QString::fromStdString(dir("bad.wav"))};
    Key(Qt::Key_I);
    EXPECT_EQ(script.ui->shown.back(), "box:異常なデータです.");
    WriteFile(dir("ok.wav"), MakeWave(std::vector<std::int16_t>(256, 512)));
    script.ui->files = {QString::fromStdString(dir("ok.wav"))};
    Key(Qt::Key_I);
    EXPECT_EQ(wave()[0], 2);
    Undo();
    EXPECT_EQ(wave()[0], 5);
    EXPECT_FALSE(modified()) << "back to what the open read";
}

TEST_F(Editing, KeysRunTheButtonsHandlersWhicheverControlHasTheFocus)
{
    for (QWidget* focus : std::initializer_list<QWidget*>{form->ScrollBar2, form->ScrollBar1}) {
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        script.ui->shown.clear();
        Key(Qt::Key_O);
        Key(Qt::Key_I);
        Key(Qt::Key_S);
        EXPECT_EQ(script.ui->shown, QStringList({"open:", "open:", "save:"}));

        wave()[0] = 64;
        Key(Qt::Key_Space, Qt::NoModifier);
        EXPECT_EQ(TForm1Probe::Sound(*form)[0], 64 * 256) << "Space previews";
        EXPECT_TRUE(form->Image2->HasPicture());
        wave()[0] = 0;
    }
    // The scroll bar keeps its own keys.
    form->ScrollBar1->setFocus();
    const int before = form->ScrollBar1->value();
    wave()[1] = 9;
    Key(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(form->ScrollBar1->value(), before + 1);
    EXPECT_EQ(wave()[1], 9);
    Key(Qt::Key_Right);
    EXPECT_EQ(form->ScrollBar1->value(), before + 1);
    EXPECT_EQ(wave()[2], 9) << "Ctrl+Right shifts the waveform, not the view";
}

TEST_F(Editing, FilesFromOutside)
{
    wave()[7] = 33;
    TForm1Probe::Modified(*form) = true;

    // A waveform file opens without the question; the open dialog then starts there.
    const QString fives = Vrf("Fives.VRF", 5);
    form->TakeFile(fives);
    EXPECT_EQ(wave()[7], 5);
    EXPECT_FALSE(modified());
    EXPECT_TRUE(script.ui->shown.isEmpty());
    EXPECT_EQ(form->OpenDialog2.FileName, fives);
    Undo();
    EXPECT_EQ(wave()[7], 33);
    Redo();

    struct Refusal {
        std::string name;
        std::vector<std::uint8_t> bytes;
        QString shown;
    };
    const std::string missing = dir("missing.vrf");
    const Refusal refusals[] = {
        {"short.vrf", std::vector<std::uint8_t>(255), "box:不正なVRFファイルです"},
        {"missing.vrf", {}, QString::fromStdString("error:ファイル " + missing + " は開けません")},
        {"bad.wav", std::vector<std::uint8_t>(44), "box:異常なデータです."},
        {"notes.txt", std::vector<std::uint8_t>(256),
         QString::fromStdString("box:ファイル " + dir("notes.txt") +
                                " は開けません。\nMORLIX波形ファイル(*.vrf)かWAVEファイル(*.wav)を指定してください。")},
    };
    for (const Refusal& r : refusals) {
        if (r.name != "missing.vrf") WriteFile(dir(r.name), r.bytes);
        script.ui->shown.clear();
        form->TakeFile(QString::fromStdString(dir(r.name)));
        EXPECT_EQ(script.ui->shown, QStringList({r.shown})) << r.name;
        EXPECT_EQ(wave()[7], 5) << r.name;
        EXPECT_FALSE(modified()) << r.name;
    }

    WriteFile(dir("Tone.WAV"), MakeWave(std::vector<std::int16_t>(256, -1024)));
    form->TakeFile(QString::fromStdString(dir("Tone.WAV")));
    EXPECT_EQ(wave()[7], -4);
    EXPECT_TRUE(modified());
}

// A drop as Qt delivers it: enter, then the drop; the file is taken once
// the event loop runs again.
bool Drop(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(200, 200);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QTest::qWait(20);
    return drop.isAccepted();
}

TEST_F(Editing, DropsTakeOneWaveformOrWaveFile)
{
    const QUrl fives = QUrl::fromLocalFile(Vrf("fives.vrf", 5));
    const QUrl sevens = QUrl::fromLocalFile(Vrf("sevens.vrf", 7));
    WriteFile(dir("tone.wav"), MakeWave(std::vector<std::int16_t>(256, 2560)));
    const QUrl tone = QUrl::fromLocalFile(QString::fromStdString(dir("tone.wav")));

    EXPECT_FALSE(Drop(form.get(), {fives, sevens})) << "several files";
    EXPECT_FALSE(Drop(form.get(), {QUrl::fromLocalFile(QString::fromStdString(dir.path.string()))})) << "a folder";
    WriteFile(dir("notes.txt"), {1, 2});
    EXPECT_FALSE(Drop(form.get(), {QUrl::fromLocalFile(QString::fromStdString(dir("notes.txt")))}));
    EXPECT_FALSE(Drop(form.get(), {QUrl("https://example.org/w.vrf")}));
    EXPECT_TRUE(script.ui->shown.isEmpty());
    EXPECT_EQ(wave()[0], 0);

    // Unsaved changes: a waveform file asks first, as Open does.
    wave()[9] = 1;
    TForm1Probe::Modified(*form) = true;
    script.ui->answers = {mrCancel};
    EXPECT_TRUE(Drop(form.get(), {fives}));
    EXPECT_EQ(script.ui->shown, QStringList({kQuestion}));
    EXPECT_EQ(wave()[9], 1);
    script.ui->answers = {mrNo};
    EXPECT_TRUE(Drop(form.get(), {fives}));
    EXPECT_EQ(wave()[9], 5);
    EXPECT_FALSE(modified());

    // A WAVE file imports without a question.
    wave()[9] = 1;
    TForm1Probe::Modified(*form) = true;
    script.ui->shown.clear();
    EXPECT_TRUE(Drop(form.get(), {tone}));
    EXPECT_TRUE(script.ui->shown.isEmpty());
    EXPECT_EQ(wave()[9], 10);
}

TEST_F(Editing, ExportDirectoryFromTheCommandLine)
{
    form->ExportPlace().Set({dir.path.string(), false});
    form->ButtonPlay->click();
    EXPECT_EQ(ReadAll(dir.path / "InportThis.wav").size(), 2092u);
    EXPECT_EQ(form->StatusBar1->PanelText(2), "");

    form->ExportPlace().Set({dir("no/such/folder"), false});
    script.ui->shown.clear();
    form->ButtonPlay->click();
    EXPECT_EQ(script.ui->shown,
              QStringList({QString::fromStdString("error:ファイル " + dir("no/such/folder/InportThis.wav") + " を作成できません")}));
}

// The user's data folder: made private on the first preview, named once in
// panel 2; where even it cannot be made, the designed error report.
TEST_F(Editing, ExportIntoTheUsersDataFolder)
{
    const std::string data = dir("data/share/morlix/");
    form->ExportPlace().Set({data, true});
    wave()[3] = 90;
    form->ButtonPlay->click();
    EXPECT_TRUE(script.ui->shown.isEmpty()) << script.ui->shown.join(", ").toStdString();
    const auto exported = ReadAll(data + "InportThis.wav");
    form->ExportPlace().Set({dir.path.string(), false});
    form->ButtonPlay->click();
    EXPECT_EQ(exported, ReadAll(dir.path / "InportThis.wav")) << "the very bytes of the designed export";
    EXPECT_EQ(std::filesystem::status(data).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);

    form->ExportPlace().Set({data, true});
    form->StatusBar1->SetPanelText(2, "");
    form->ButtonPlay->click();
    EXPECT_EQ(form->StatusBar1->PanelText(2), QString::fromStdString("書き出し先: " + data + "InportThis.wav"));
    form->StatusBar1->SetPanelText(2, "");
    form->ButtonPlay->click();
    EXPECT_EQ(form->StatusBar1->PanelText(2), "") << "said once a run";

    WriteFile(dir("a-file"), {1, 2, 3});
    form->ExportPlace().Set({dir("a-file/morlix/"), true});
    script.ui->shown.clear();
    form->ButtonPlay->click();
    EXPECT_EQ(script.ui->shown,
              QStringList({QString::fromStdString("error:ファイル " + dir("a-file/morlix/InportThis.wav") + " を作成できません")}));
    EXPECT_EQ(form->StatusBar1->PanelText(2), "");
}

// ---- the wave tools and the menu bar on demand ----

QImage DesignedArea(TForm1& form, int top) { return form.grab(QRect(0, top, 536, 452)).toImage(); }

// QTRY_VERIFY would only return from the test: wait, then assert.
bool Eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 3000); }

TEST_F(Editing, MenuBarShowsOnlyOnDemandAndKeepsTheDesignedArea)
{
    TMenuBarOnDemand* menu = form->Commands().MenuBar();
    wave()[5] = 60;
    form->DrawWave();
    EXPECT_FALSE(menu->Bar()->isVisible());
    EXPECT_EQ(form->size(), QSize(536, 452));
    const QImage designed = DesignedArea(*form, 0);

    Key(Qt::Key_M);  // Ctrl+M: shown and pinned
    const int h = menu->Bar()->height();
    ASSERT_TRUE(menu->Shown() && menu->Pinned() && menu->Bar()->isVisible());
    EXPECT_GT(h, 0);
    EXPECT_EQ(form->size(), QSize(536, 452 + h));
    EXPECT_EQ(form->Image1->geometry(), QRect(8, 112 + h, 513, 257));
    EXPECT_EQ(DesignedArea(*form, h), designed);
    Key(Qt::Key_M);
    EXPECT_FALSE(menu->Shown());
    EXPECT_EQ(form->size(), QSize(536, 452));
    EXPECT_EQ(DesignedArea(*form, 0), designed);

    // F10 shows it with the first menu active (the menu's popup, Alt alone,
    // Escape and mnemonics are tried on a real X server: RealX.MenuBar...);
    // Escape hides it.
    Key(Qt::Key_F10, Qt::NoModifier);
    ASSERT_TRUE(menu->Shown());
    EXPECT_FALSE(menu->Pinned());
    EXPECT_EQ(menu->Bar()->activeAction(), menu->Bar()->actions().first());
    if (QApplication::activePopupWidget()) QApplication::activePopupWidget()->close();
    Key(Qt::Key_Escape, Qt::NoModifier);
    ASSERT_TRUE(Eventually([&] { return !menu->Shown(); }));
    EXPECT_EQ(DesignedArea(*form, 0), designed);

    // A command chosen from the bar runs its very handler.
    TForm1Probe::Modified(*form) = true;
    script.ui->answers = {mrNo};
    MenuItem(*form, "新規")->trigger();
    EXPECT_EQ(wave()[5], 0);
    EXPECT_TRUE(script.ui->shown.contains(kQuestion)) << "the same question as the button";

    // Every command is listed, with its key.
    QStringList titles;
    for (QAction* a : menu->Bar()->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"ファイル(&F)", "編集(&E)", "表示(&V)", "波形(&W)", "再生(&P)", "ヘルプ(&H)"}));
    const std::pair<const char*, const char*> keyed[] = {
        {"新規", "Ctrl+N"}, {"開く", "Ctrl+O"}, {"保存", "Ctrl+S"}, {"WAVE", "Ctrl+I"}, {"終了", "Ctrl+Q"},
        {"元に戻す", "Ctrl+Z"}, {"やり直し", "Ctrl+Y"}, {"左へ", "Ctrl+Left"}, {"右へ", "Ctrl+Right"},
        {"視聴", "Space"}, {"ループ", "L"}, {"コピー", "Ctrl+C"}, {"貼り付け", "Ctrl+V"}, {"１オクターブ上(&U)", "Ctrl+Up"}};
    for (auto [item, key] : keyed) {
        QAction* a = MenuItem(*form, QString::fromUtf8(item));
        ASSERT_NE(a, nullptr) << item;
        EXPECT_TRUE(a->text().endsWith(QString("\t") + key)) << a->text().toStdString();
    }
    script.ui->shown.clear();
    MenuItem(*form, "キーとマウス")->trigger();
    ASSERT_EQ(script.ui->shown.size(), 1);
    for (const char* key : {"Ctrl+N", "Ctrl+Q", "Ctrl+M", "F10", "Esc", "Space", "Shift + 左ボタン", "Shift + 右ボタン", "Tab",
                            // with no X server to ask for the layout's labels, the piano keys by their QWERTY names
                            "\n  Z S X D C V G B H N J M\t鍵盤（Z = C4 から）\n",
                            "\n  Q 2 W 3 E R 5 T 6 Y 7 U, I 9 O 0 P\t１オクターブ上の鍵盤\n"})
        EXPECT_TRUE(script.ui->shown[0].contains(QString::fromUtf8(key))) << key;
    for (const char* item : {"録音から", "書き出し先", "サンプル値", "サイン波", "三角波", "ノコギリ波", "矩形波", "ノイズ",
                             "ノーマライズ", "上下反転", "左右反転", "直流成分", "スムージング", "ゼロクロス",
                             "１オクターブ上", "キーとマウス", "MORLIXについて"})
        EXPECT_NE(MenuItem(*form, QString::fromUtf8(item)), nullptr) << item;
}

TEST_F(Editing, EffectsAndShapesAreOneUndoStepEach)
{
    const auto& history = TForm1Probe::History(*form);
    wave()[0] = 100;
    MenuItem(*form, "スムージング")->trigger();
    EXPECT_EQ(wave()[255], 25);
    EXPECT_EQ(wave()[0], 50);
    EXPECT_EQ(wave()[1], 25);
    EXPECT_TRUE(modified());
    const auto steps = history.UndoSteps();
    MenuItem(*form, "ゼロクロス")->trigger();  // no rising crossing: nothing changes, no step
    EXPECT_EQ(history.UndoSteps(), steps);
    Undo();
    EXPECT_EQ(wave()[0], 100);
    EXPECT_EQ(wave()[1], 0);

    MenuItem(*form, "ノコギリ波")->trigger();
    std::int16_t saw[256];
    shapes::Generate(shapes::TShape::Saw, 127, 0.5, 1, saw);
    EXPECT_TRUE(std::equal(saw, saw + 256, wave()));
    EXPECT_TRUE(script.ui->shown.isEmpty()) << "no question";
    Undo();
    EXPECT_EQ(wave()[0], 100);
}

// Shift + press draws a line from the pen's last point; with none since
// New, open or import it is a plain press.
TEST_F(Editing, LineTool)
{
    auto at = [](int index, int value) { return QPoint(4 * index + 1, 127 - value); };
    QTest::mousePress(form->Image1, Qt::LeftButton, Qt::ShiftModifier, at(10, 40));
    QTest::mouseRelease(form->Image1, Qt::LeftButton, Qt::ShiftModifier, at(10, 40));
    EXPECT_EQ(wave()[10], 40);
    EXPECT_EQ(wave()[9], 0) << "no earlier point: a plain press";

    const auto steps = TForm1Probe::History(*form).UndoSteps();
    QTest::mousePress(form->Image1, Qt::LeftButton, Qt::ShiftModifier, at(14, 20));
    QTest::mouseMove(form->Image1, at(15, -5));  // the drag goes on in the same step
    QTest::mouseRelease(form->Image1, Qt::LeftButton, Qt::ShiftModifier, at(15, -5));
    // 40 + round(-20 (i - 10) / 4): 35, 30, 25, 20.
    EXPECT_EQ(std::vector<int>(wave() + 10, wave() + 16), std::vector<int>({40, 35, 30, 25, 20, -5}));
    EXPECT_EQ(TForm1Probe::History(*form).UndoSteps(), steps + 1);

    // Backwards, to zero, past the samples shown.
    form->ScrollBar1->setValue(128);
    QTest::mousePress(form->Image1, Qt::RightButton, Qt::ShiftModifier, at(200 - 128, 90));
    QTest::mouseRelease(form->Image1, Qt::RightButton, Qt::ShiftModifier, at(200 - 128, 90));
    EXPECT_EQ(wave()[15], 0);
    EXPECT_EQ(wave()[100], 0);
    // Half away from zero: from (200, 0) back to (15, 0) is flat; check a rising one.
    QTest::mousePress(form->Image1, Qt::LeftButton, Qt::ShiftModifier, at(202 - 128, 3));
    QTest::mouseRelease(form->Image1, Qt::LeftButton, Qt::ShiftModifier, at(202 - 128, 3));
    EXPECT_EQ(wave()[201], 2);  // 0 + round(3 / 2)

    script.ui->answers = {mrNo};
    Key(Qt::Key_N);  // New, unsaved changes dropped: the pen has no point again
    ASSERT_EQ(wave()[10], 0);
    QTest::mousePress(form->Image1, Qt::LeftButton, Qt::ShiftModifier, at(210 - 128, 7));
    QTest::mouseRelease(form->Image1, Qt::LeftButton, Qt::ShiftModifier, at(210 - 128, 7));
    EXPECT_EQ(wave()[210], 7);
    EXPECT_EQ(wave()[209], 0);
}

TEST_F(Editing, SampleValuesDialog)
{
    wave()[1] = -3;
    QString all;
    for (int i = 0; i < 256; ++i) all += (i % 3 == 0 ? "0x10" : i % 3 == 1 ? "-0x80" : "127") + QString(i % 2 ? ", " : ";\n");
    script.ui->texts = {QString("1 2 3"), QString("5 0x80") + QString(" 0").repeated(254), std::nullopt, all};
    MenuItem(*form, "サンプル値")->trigger();
    ASSERT_GE(script.ui->edited.size(), 1);
    EXPECT_TRUE(script.ui->edited[0].startsWith("0 -3 0 0")) << script.ui->edited[0].toStdString();
    EXPECT_EQ(script.ui->edited[0].count('\n'), 16);
    EXPECT_TRUE(script.ui->shown.contains("box:値が 3 個あります。256 個を指定してください"))
        << script.ui->shown.join(" | ").toStdString();
    EXPECT_TRUE(script.ui->shown.contains("box:「0x80」は -128 から 127 までの整数ではありません"));
    EXPECT_EQ(script.ui->edited[1], "1 2 3") << "the text comes back as typed";
    EXPECT_EQ(wave()[1], -3) << "a cancel changes nothing";

    MenuItem(*form, "サンプル値")->trigger();
    EXPECT_EQ(wave()[0], 16);
    EXPECT_EQ(wave()[1], -128);
    EXPECT_EQ(wave()[2], 127);
    Undo();
    EXPECT_EQ(wave()[1], -3);
}

TEST_F(Editing, ExtractAndTheExportFolderFromTheMenu)
{
    // A second of a 441 Hz sine, of which one cycle comes out.
    std::vector<std::int16_t> tone(44100);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(std::lround(20000 * std::sin(2 * M_PI * 441 * static_cast<double>(i) / 44100)));
    WriteFile(dir("tone.wav"), MakeWave(tone));
    script.ui->files = {QString::fromStdString(dir("tone.wav")), QString::fromStdString(dir("CMakeLists.txt"))};
    WriteFile(dir("CMakeLists.txt"), {'x'});
    MenuItem(*form, "録音から")->trigger();
    EXPECT_TRUE(script.ui->shown.startsWith("open:")) << script.ui->shown.join(" | ").toStdString();
    EXPECT_NEAR(*std::max_element(wave(), wave() + 256), 78, 2);  // 20000 / 256
    EXPECT_TRUE(modified());
    script.ui->shown.clear();
    MenuItem(*form, "録音から")->trigger();
    ASSERT_EQ(script.ui->shown.size(), 2);
    EXPECT_TRUE(script.ui->shown[1].startsWith(QString::fromStdString("box:" + dir("CMakeLists.txt") + ": ")));
    Undo();
    EXPECT_EQ(*std::max_element(wave(), wave() + 256), 0);

    // The folder chosen holds for this run and the next; the command line still wins.
    const std::string oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    ::setenv("XDG_CONFIG_HOME", dir("config").c_str(), 1);
    script.ui->texts = {QString::fromStdString(dir("vorn"))};
    MenuItem(*form, "書き出し先")->trigger();
    EXPECT_EQ(form->ExportPlace().Dir(), dir("vorn") + "/");
    EXPECT_EQ(FindExportFolder("", GetAppDir()).Dir, dir("vorn") + "/");
    EXPECT_EQ(FindExportFolder(dir("other"), GetAppDir()).Dir, dir("other") + "/");
    ::setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
}

// The computer keyboard plays notes whichever control has the focus; its
// auto-repeat does not restart them; the octave moves; L and Space keep
// their meaning. (Through the X server: RealX.PianoKeys.)
TEST_F(Editing, PianoKeys)
{
    EXPECT_EQ(form->Playing().Instrument(), nullptr) << "nothing of it runs before the first note";
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyPress(focus, Qt::Key_Z);
    ASSERT_NE(form->Playing().Instrument(), nullptr);
    EXPECT_EQ(form->StatusBar1->PanelText(2), "C4 261.6 Hz");
    ASSERT_TRUE(Eventually([&] { return form->Playing().Instrument()->Sounding() == 1; }));
    for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {  // the auto-repeat's pair
        QKeyEvent repeat(type, Qt::Key_Z, Qt::NoModifier, "z", true);
        QApplication::sendEvent(focus, &repeat);
    }
    QTest::keyPress(focus, Qt::Key_E);  // E5, a row up: a second voice
    EXPECT_EQ(form->StatusBar1->PanelText(2), "E5 659.3 Hz");
    ASSERT_TRUE(Eventually([&] { return form->Playing().Instrument()->Sounding() == 2; }));
    QTest::keyRelease(focus, Qt::Key_Z);
    QTest::keyRelease(focus, Qt::Key_E);
    ASSERT_TRUE(Eventually([&] { return form->Playing().Instrument()->Sounding() == 0; }));
    ASSERT_TRUE(Eventually([&] { return form->StatusBar1->PanelText(2).isEmpty(); })) << "panel 2 as it was";

    Key(Qt::Key_Up);  // Ctrl+Up: Z is C5
    EXPECT_TRUE(MenuItem(*form, "鍵盤: Z = C5")) << "the Play menu says where the keys play";
    QTest::keyClick(focus, Qt::Key_Z);
    EXPECT_EQ(form->StatusBar1->PanelText(2), "C5 523.3 Hz");
    for (int i = 0; i < 8; ++i) Key(Qt::Key_Down);
    EXPECT_TRUE(MenuItem(*form, "鍵盤: Z = C0"));

    QTest::keyClick(focus, Qt::Key_L, Qt::NoModifier);
    EXPECT_TRUE(form->Playing().Looping()) << "L still loops";
    QTest::keyClick(focus, Qt::Key_L, Qt::NoModifier);
    EXPECT_FALSE(form->Playing().Looping());
}

// A note from another program's MIDI output, through a JACK server (run by
// with_jack.sh): it sounds and panel 2 names it, as a key's does.
TEST_F(Editing, MidiNotesPlayInTheWindow)
{
    if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "run by with_jack.sh";
    form->Playing().StartMidi();
    ASSERT_TRUE(form->Playing().MidiInput()->Open());
    RtMidiOut out(RtMidi::UNIX_JACK, "keys");
    out.openVirtualPort("out");
    const auto sources = form->Playing().MidiInput()->Sources();
    const auto keys = std::find_if(sources.begin(), sources.end(), [](const std::string& s) { return s.find("keys") != std::string::npos; });
    ASSERT_NE(keys, sources.end());
    ASSERT_TRUE(form->Playing().MidiInput()->Connect(static_cast<std::size_t>(keys - sources.begin())));
    const std::vector<unsigned char> on = {0x95, 69, 90}, off = {0x85, 69, 0};
    // A new connection carries messages from one of the server's next cycles
    // on, however late that is: the note goes again until it is heard.
    ASSERT_TRUE(Eventually([&] {
        out.sendMessage(&on);
        return QTest::qWaitFor([&] { return form->StatusBar1->PanelText(2) == "A4 440.0 Hz"; }, 100);
    }));
    ASSERT_TRUE(Eventually([&] { return form->Playing().Instrument()->Sounding() >= 1; }));
    out.sendMessage(&off);
    ASSERT_TRUE(Eventually([&] { return form->Playing().Instrument()->Sounding() == 0; }));
}

// Copy puts three forms on the clipboard; paste takes the first usable one
// as one undo step, or names the reason and changes nothing.
TEST_F(Editing, CopyAndPaste)
{
    for (int k = 0; k < 256; ++k) wave()[k] = static_cast<std::int16_t>((k * 37) % 256 - 128);
    std::vector<std::int16_t> drawn(wave(), wave() + 256);
    Key(Qt::Key_C);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text().toStdString(), clipboard::Text(drawn.data()));
    TSpline spline;
    const auto wav = preview::ExportFile(spline, drawn.data());
    EXPECT_EQ(data->data("audio/wav"), QByteArray(reinterpret_cast<const char*>(wav.data()), 2092));
    const auto vrf = vrf::Encode(drawn.data());
    EXPECT_EQ(data->data("application/x-morlix-vrf"), QByteArray(reinterpret_cast<const char*>(vrf.data()), 256));

    script.ui->answers = {mrNo};
    Key(Qt::Key_N);
    EXPECT_EQ(wave()[1], 0);
    Key(Qt::Key_V);
    EXPECT_EQ(std::vector<std::int16_t>(wave(), wave() + 256), drawn) << "the VRF form, as is";
    EXPECT_TRUE(modified());
    Undo();
    EXPECT_EQ(wave()[1], 0);

    // Only text: 256 numbers as they are.
    QGuiApplication::clipboard()->setText(QString("0x10 ").repeated(256));
    Key(Qt::Key_V);
    EXPECT_EQ(wave()[200], 16);

    // A VRF form of the wrong size gives way to the text beside it.
    auto* both = new QMimeData;
    both->setData("application/x-morlix-vrf", QByteArray(10, 'x'));
    both->setText("1 2 3");
    QGuiApplication::clipboard()->setMimeData(both);
    Key(Qt::Key_V);
    EXPECT_NE(wave()[200], 16);

    // Nothing usable: the first form's reason, and nothing changes.
    const std::vector<std::int16_t> before(wave(), wave() + 256);
    script.ui->shown.clear();
    QGuiApplication::clipboard()->setText("hello");
    Key(Qt::Key_V);
    EXPECT_EQ(script.ui->shown, QStringList({"box:「hello」は -128 から 127 までの整数ではありません"}));
    EXPECT_EQ(std::vector<std::int16_t>(wave(), wave() + 256), before);
}

// File > Export for another synthesizer…: the format asked (kept for the
// run), the file named, the very bytes morlix-cli writes for the options.
TEST_F(Editing, ExportForAnotherSynthesizer)
{
    for (int k = 0; k < 256; ++k) wave()[k] = static_cast<std::int16_t>(k % 32 * 4 - 64);
    script.ui->formats = {TUserInterface::TExportFormat {64, 0, 22050, false}, std::nullopt};
    script.ui->files = {QString::fromStdString(dir("tracker.wav"))};
    MenuItem(*form, "他のシンセサイザー用")->trigger();
    synth_export::TOptions o;
    o.length = 64;
    o.bits = synth_export::TBits::U8;
    o.rate = 22050;
    EXPECT_EQ(ReadAll(dir.path / "tracker.wav"), synth_export::WaveFile(wave(), o));
    MenuItem(*form, "他のシンセサイザー用")->trigger();  // cancelled: nothing written, nothing asked after
    EXPECT_EQ(script.ui->shown.filter("save:").size(), 1);
    EXPECT_FALSE(modified()) << "the waveform is not touched";
}

// A release that never arrives (a grab taken away mid-stroke): the first move
// without the button ends the stroke as the release would, and draws nothing.
TEST_F(Editing, AMoveWithoutTheButtonEndsAStrokeWhoseReleaseWasMissed)
{
    const auto steps = TForm1Probe::History(*form).UndoSteps();
    QTest::mousePress(form->Image1, Qt::LeftButton, {}, QPoint(9, 27));
    QTest::mouseMove(form->Image1, QPoint(13, 37));
    ASSERT_EQ(wave()[3], 90);
    for (QPoint at : {QPoint(21, 100), QPoint(25, 110)}) {
        QMouseEvent move(QEvent::MouseMove, at, form->Image1->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(form->Image1, &move);
    }
    EXPECT_FALSE(TForm1Probe::Drawing(*form));
    EXPECT_EQ(wave()[5], 0);
    EXPECT_EQ(wave()[6], 0);
    EXPECT_EQ(TForm1Probe::History(*form).UndoSteps(), steps + 1) << "the stroke is one step, ended";
    QTest::mouseRelease(form->Image1, Qt::LeftButton, {}, QPoint(25, 110));  // QTest's own button state
    EXPECT_EQ(wave()[6], 0);
}

// Drawing on the strip: a press shows the waveform's own bars, then sets the
// harmonic under the pointer to its row's height; a drag sets every bar it
// passes; the right button removes; a stroke is one undo step.
TEST_F(Editing, DrawingTheHarmonics)
{
    for (int k = 0; k < 256; ++k) wave()[k] = static_cast<std::int16_t>(std::lround(60 * std::sin(2 * M_PI * k / 256)));
    TSpline spline;
    auto fft = std::make_unique<TFFT>();
    const auto steps = TForm1Probe::History(*form).UndoSteps();
    auto bar = [](int harmonic) { return 8 * (harmonic - 1) + 3; };
    QTest::mousePress(form->Image2, Qt::LeftButton, {}, QPoint(bar(2), 96 - 50));
    QTest::mouseMove(form->Image2, QPoint(bar(4), 96 - 50));
    QTest::mouseRelease(form->Image2, Qt::LeftButton, {}, QPoint(bar(4), 96 - 50));
    const auto heights = harmonic_draw::Heights(spline, *fft, wave());
    for (int h : {2, 3, 4}) EXPECT_LE(std::abs(heights[static_cast<std::size_t>(h - 1)] - 50), 1) << h;
    EXPECT_EQ(TForm1Probe::History(*form).UndoSteps(), steps + 2) << "the sine set here, then the stroke";
    EXPECT_TRUE(modified());
    // The strip shows those heights, as a preview draws them.
    const QImage strip = form->Image2->Picture();
    EXPECT_EQ(strip.pixelColor(bar(3), 96 - heights[2]), QColor(Qt::red));
    EXPECT_EQ(strip.pixelColor(bar(3), 96 - heights[2] - 2), QColor(Qt::white));

    // A press at the height a bar already has changes nothing: no step.
    const auto now = harmonic_draw::Heights(spline, *fft, wave());
    const auto stepsNow = TForm1Probe::History(*form).UndoSteps();
    QTest::mousePress(form->Image2, Qt::LeftButton, {}, QPoint(bar(1), 96 - now[0]));
    QTest::mouseRelease(form->Image2, Qt::LeftButton, {}, QPoint(bar(1), 96 - now[0]));
    EXPECT_EQ(TForm1Probe::History(*form).UndoSteps(), stepsNow);

    QTest::mousePress(form->Image2, Qt::RightButton, {}, QPoint(bar(3), 10));
    QTest::mouseRelease(form->Image2, Qt::RightButton, {}, QPoint(bar(3), 10));
    EXPECT_LT(harmonic_draw::Heights(spline, *fft, wave())[2], 0) << "removed";
    Undo();
    Undo();
    EXPECT_EQ(wave()[64], 60) << "back to the sine";
}

// A sine of amplitude 100: its third harmonic is only the rounding, so a
// press at row 60 brings it there, in the phase of the smallest peak.
TEST_F(Editing, HiddenHarmonicRisesToTheRowPressed)
{
    for (int k = 0; k < 256; ++k) wave()[k] = static_cast<std::int16_t>(std::lround(100 * std::sin(2 * M_PI * k / 256)));
    TSpline spline;
    auto fft = std::make_unique<TFFT>();
    ASSERT_LT(harmonic_draw::Heights(spline, *fft, wave())[2], 0);
    QTest::mousePress(form->Image2, Qt::LeftButton, {}, QPoint(8 * 2 + 3, 96 - 60));
    QTest::mouseRelease(form->Image2, Qt::LeftButton, {}, QPoint(8 * 2 + 3, 96 - 60));
    EXPECT_LE(std::abs(harmonic_draw::Heights(spline, *fft, wave())[2] - 60), 1);
}

// A bar asked to grow with no room left: panel 2 says so once a stroke.
TEST_F(Editing, NoRoomIsSaidOnceAStroke)
{
    for (int k = 0; k < 256; ++k) wave()[k] = static_cast<std::int16_t>(k < 128 ? 127 : -128);
    form->StatusBar1->SetPanelText(2, "");
    QTest::mousePress(form->Image2, Qt::LeftButton, {}, QPoint(8 * 1 + 3, 96 - 60));
    EXPECT_EQ(form->StatusBar1->PanelText(2), QString::fromUtf8(harmonic_draw::kNoRoomText));
    form->StatusBar1->SetPanelText(2, "");
    QTest::mouseMove(form->Image2, QPoint(8 * 3 + 3, 96 - 60));
    EXPECT_EQ(form->StatusBar1->PanelText(2), "") << "once a stroke";
    QTest::mouseRelease(form->Image2, Qt::LeftButton, {}, QPoint(8 * 3 + 3, 96 - 60));
    QTest::mousePress(form->Image2, Qt::LeftButton, {}, QPoint(8 * 1 + 3, 96 - 60));
    EXPECT_EQ(form->StatusBar1->PanelText(2), QString::fromUtf8(harmonic_draw::kNoRoomText)) << "a new stroke";
    QTest::mouseRelease(form->Image2, Qt::LeftButton, {}, QPoint(8 * 1 + 3, 96 - 60));
}

TEST(EditorArgs, Table)
{
    struct Case {
        std::vector<const char*> argv;
        std::optional<int> status;
        std::string out, err;  // what the output must contain
        std::string exportDir, file;
    };
    const std::string cwd = std::filesystem::current_path().string();
    const Case cases[] = {
        {{"morlix"}, std::nullopt, "", "", "", ""},
        {{"morlix", "w.vrf"}, std::nullopt, "", "", "", cwd + "/w.vrf"},
        {{"morlix", "--export-dir", "/tmp/vorn", "/a/w.wav"}, std::nullopt, "", "", "/tmp/vorn", "/a/w.wav"},
        {{"morlix", "--export-dir=out", "--", "-w.vrf"}, std::nullopt, "", "", cwd + "/out", cwd + "/-w.vrf"},
        {{"morlix", "--help"}, 0, "--export-dir DIR", "", "", ""},
        {{"morlix", "--version"}, 0, "morlix 0.1b", "", "", ""},
        {{"morlix", "a.vrf", "b.vrf"}, 2, "", "usage: morlix [--export-dir DIR] [--recover COPY] [FILE]", "", ""},
        {{"morlix", "--bogus"}, 2, "", "--bogus", "", ""},
        {{"morlix", "--export-dir"}, 2, "", "usage:", "", ""},
    };
    for (const Case& c : cases) {
        TEditorArgs args;
        std::ostringstream out, err;
        const auto status = ParseEditorArgs(static_cast<int>(c.argv.size()), c.argv.data(), args, out, err);
        const std::string name = c.argv.size() > 1 ? c.argv[1] : "(none)";
        EXPECT_EQ(status, c.status) << name;
        EXPECT_NE(out.str().find(c.out), std::string::npos) << name << ": " << out.str();
        EXPECT_NE(err.str().find(c.err), std::string::npos) << name << ": " << err.str();
        if (!c.status) {
            EXPECT_TRUE(out.str().empty() && err.str().empty()) << name;
            EXPECT_EQ(args.ExportDir, c.exportDir) << name;
            EXPECT_EQ(args.FileName, c.file) << name;
        }
    }
}

}  // namespace

namespace {

#include "app/glyphs/mainicon.xpm"

// Every installed size is the 32-pixel icon with each pixel repeated: no
// colour appears that the original does not have, and every pixel is the
// original's pixel under it.
TEST(Icons, EverySizeIsTheOriginalScaledWithoutBlending)
{
    const QImage original = QImage(mainicon_xpm).convertToFormat(QImage::Format_ARGB32);
    for (int size : {32, 48, 64, 128, 256}) {
        const QImage icon = QImage(QString(MORLIX_ICON_DIR "/morlix-%1.png").arg(size)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(icon.size(), QSize(size, size)) << size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_EQ(icon.pixel(x, y), original.pixel(x * 32 / size, y * 32 / size)) << size << " at " << x << "," << y;
    }
}

}  // namespace
