// Meters in a running world: recording in the recorded order with a rotated display, playback,
// saving and reading back, and the data export's text, compared with files written by hand.
#include "run/output.h"

#include <gtest/gtest.h>

#include "platform/native_file_dialog.h"
#include "platform/msgbox.h"

#include "tests/platform/qt_app.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/document.h"
#include "run/dataexport.h"
#include "run/exportcmd.h"
#include "run/engine_binding.h"
#include "run/run_history.h"
#include "run/input.h"
#include "run/runworld.h"
#include "tests/run/meter_world.h"
#include "toolbox/files.h"
#include "toolbox/pictures.h"
#include "toolbox/worldstream.h"
#include "world/handlerlink.h"
#include "world/unithandler.h"

namespace {

class OutputModules : public ::testing::Environment {
 public:
  void SetUp() override {
    // Names are measured with the platform's font metrics, which need the application.
    TestApp();
    RegisterLinkClasses();
    InitEngineModule();
    InitUnitModule();
    RegisterInstrumentClasses();
    RegisterOutputClass();
    skFinishClassRegistry();
  }
};
[[maybe_unused]] ::testing::Environment* const kOutputModules =
    ::testing::AddGlobalTestEnvironment(new OutputModules);

ExportClockTime FixedClock() { return {1996, 3, 5, 9, 7, 3}; }

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The expected texts are kept with LF line ends; the export writes CR LF.
std::string Expected(const std::string& name) {
  std::string text = Slurp(std::string(SK_TEST_DATA_DIR) + "/" + name), out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string TextOf(Handle block) {
  if (block == nullptr) return "<null>";
  std::string text(static_cast<const char*>(block->data), GetHandleSize(block));
  FreeHandle(block);
  return text;
}

struct Meters : ::testing::Test, metertest::MeterWorld {
  Meters() { SetExportClock(FixedClock); }
  ~Meters() override { SetExportClock(nullptr); }
  void Run(int16_t last) { ASSERT_EQ(RunTo(last), 1); }
  TObjectList* List(std::vector<TOutput*> which) {
    TObjectList* l = NewList();
    for (TOutput* m : which) ListInsertLast(m, l);
    return l;
  }
  std::string Block(std::vector<TOutput*> which, int16_t first, int16_t last, int16_t firstField, int16_t headers) {
    TObjectList* l = List(which);
    THandleDataExporter* e = NewHandleDataExporter();
    Handle block = nullptr;
    auto f = CatchFailure([&] {
      e->IHandleDataExporter(1002, &document, world, &view, first, last, 0, firstField, headers, l);
      block = e->ExportToHandle();
    });
    e->Free();
    ListDeleteAll(l);
    l->Free();
    return f ? "<failure " + std::to_string(f->code) + ">" : TextOf(block);
  }
  TDocument document;
  TEventHandler view;
};

TEST_F(Meters, CycledFieldsRecordPlayBackSaveAndExportUnderTheirLabels) {
  TOutput* m = Add("M", {{"A", "t"}, {"B", "2*t"}, {"C", "3*t"}});
  m->CycleFields();  // display order C A B of the recorded A B C
  ASSERT_EQ(m->fRotation, 1);
  EXPECT_EQ(std::string(m->GetFieldLabel(1).view()), "C");
  EXPECT_EQ(m->CountValues(), 3);
  Run(4);
  world->GoToFrame(2, 1);
  EXPECT_EQ(m->fLoadedFrame, 2);
  EXPECT_EQ(m->GetFieldValue(1), 6.0L);  // C = 3·t at t = 2
  EXPECT_EQ(m->GetFieldValue(2), 2.0L);  // A
  EXPECT_EQ(m->GetFieldValue(3), 4.0L);  // B
  EXPECT_EQ(Block({m}, 4, 4, 1, 1), Expected("cycled_meter.txt"));

  // Saved and read back: the rotation, labels and formulas come back in their places.
  std::vector<TStreamObject*> objects;
  for (int32_t i = 1; i <= world->fCount; ++i) objects.push_back(world->LinkedAt(i));
  TTagWriter* writer = WriteWorldObjects(objects, 1, world, 2, nullptr);
  Handle saved = writer->DetachHandle();
  delete writer;
  TRunWorld* back = new TRunWorld;
  back->Initialize();
  auto failed = CatchFailure([&] { ReadWorldFromHandle(saved, 2, back, nullptr, nullptr)->FinishAndFree(); });
  FreeHandle(saved);
  ASSERT_FALSE(failed) << failed->code;
  TOutput* again = nullptr;
  for (int32_t i = 1; i <= back->fCount; ++i)
    if (back->LinkedAt(i)->IsMember(TOutput::kClassId)) again = static_cast<TOutput*>(back->LinkedAt(i));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->fRotation, 1);
  ASSERT_EQ(again->FieldCount(), 3);
  PString formula;
  again->GetFieldSource(1)->GetText(&formula);
  EXPECT_EQ(std::string(formula.view()), "3*t");
  EXPECT_EQ(std::string(again->GetFieldLabel(2).view()), "A");
  back->FreeLinkedObjects();
  back->Free();
}

TEST_F(Meters, ExportTextWithAndWithoutHeaderAndFirstField) {
  TOutput* a = Add("Ball", {{"t", "t"}, {"x", "2*t"}, {"v", "3*t"}});
  TOutput* b = Add("Cart", {{"s", "t"}, {"y", "4*t"}});
  TOutput* lone = Add("Clock", {{"time", "t"}});
  Run(2);
  struct Case {
    int16_t firstField, headers;
    const char* file;
  } cases[] = {
      {1, 1, "export_first_headers.txt"},
      {0, 1, "export_headers.txt"},
      {1, 0, "export_first.txt"},
      {0, 0, "export_plain.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Block({a, lone, b}, 0, 2, c.firstField, c.headers), Expected(c.file)) << c.file;
  // Frames the history does not hold write no line and keep the lines before them.
  EXPECT_EQ(Block({a}, 1, 5, 0, 0), "2.00\t3.00\r\n4.00\t6.00\r\n");
  // One frame, and a descending range.
  EXPECT_EQ(Block({a}, 1, 1, 0, 0), "2.00\t3.00\r\n");
  EXPECT_EQ(Block({a}, 2, 0, 0, 0), "4.00\t6.00\r\n2.00\t3.00\r\n0.00\t0.00\r\n");
  // A hidden field drops out of the columns; no exportable meter is a silent refusal.
  a->SetFieldShown(2, 0);
  EXPECT_EQ(Block({a}, 0, 0, 0, 1), "Data From: \r\nat:  9:07:03 1996/ 5/ 3\r\nBall\r\nv\r\n0.00\r\n");
  EXPECT_EQ(Block({lone}, 0, 2, 0, 1), "<failure 0>");
}

TEST_F(Meters, ExportDataGivesEveryRecordedFrameOrNothing) {
  TOutput* a = Add("Ball", {{"t", "t"}, {"x", "2*t"}});
  TObjectList* l = List({a});
  EXPECT_EQ(ExportData(104, l, &document, world, &view, 0, 0, 0), nullptr);  // nothing recorded
  Run(1);
  EXPECT_EQ(TextOf(ExportData(104, l, &document, world, &view, 0, 0, 0)), "0.00\r\n2.00\r\n");
  EXPECT_EQ(TextOf(ExportData(104, l, &document, world, &view, 0, 1, 0)), "0.00\t0.00\r\n1.00\t2.00\r\n");
  EXPECT_EQ(ExportData(104, l, &document, nullptr, &view, 0, 0, 0), nullptr);
  ListDeleteAll(l);
  l->Free();
}

}  // namespace

namespace {

std::filesystem::path ExportFolder() {
  const char* config = std::getenv("SK_CONFIG_DIR");
  std::filesystem::path dir = config ? std::filesystem::path(config) : std::filesystem::temp_directory_path();
  dir /= "exports";
  std::filesystem::create_directories(dir);
  return dir;
}

struct FileExport : Meters {
  FileExport() {
    meter = Add("Ball", {{"t", "t"}, {"x", "2*t"}});
    target = (ExportFolder() / "data.txt").string();
    std::ofstream(target, std::ios::binary) << "old";
    list = List({meter});
  }
  ~FileExport() override {
    ListDeleteAll(list);
    list->Free();
    std::filesystem::remove(target);
  }
  TDataExporter* Exporter(int16_t first, int16_t last, int16_t headers) {
    TDataExporter* e = NewDataExporter();
    ExportTarget t;
    t.type = MakeFourCharCode("TEXT");
    t.name = PString(target);
    e->IDataExporter(1002, &document, world, &view, MakeFourCharCode("TEXT"), t, ExportTarget{}, 0, first, last, 0, 1,
                     headers, list);
    return e;
  }
  std::string TemporaryFile() { return target + ".part"; }
  TOutput* meter;
  std::string target;
  TObjectList* list;
};

TEST_F(FileExport, TheWalkComputesTheRangeAndReplacesTheTargetAtTheEnd) {
  TDataExporter* e = Exporter(0, 3, 1);
  auto failed = CatchFailure([&] { e->DoIt(); });
  ASSERT_FALSE(failed) << failed->code;
  e->Free();
  EXPECT_EQ(world->History()->FrameCount(), 4);  // computed on the way
  // Without a document title the header names the target.
  EXPECT_EQ(Slurp(target), "Data From: " + target + "\r\nat:  9:07:03 1996/ 5/ 3\r\nBall\r\nt\tx\r\n" +
                               "0.00\t0.00\r\n1.00\t2.00\r\n2.00\t4.00\r\n3.00\t6.00\r\n");
  EXPECT_FALSE(std::filesystem::exists(TemporaryFile()));
  // Backward from a frame already shown: every frame once, in walking order.
  world->GoToFrame(2, 1);
  e = Exporter(2, 0, 0);
  failed = CatchFailure([&] { e->DoIt(); });
  ASSERT_FALSE(failed) << failed->code;
  e->Free();
  EXPECT_EQ(Slurp(target), "2.00\t4.00\r\n1.00\t2.00\r\n0.00\t0.00\r\n");
}

TEST_F(FileExport, AnInterruptedExportKeepsItsCompleteLinesAndAFailedWriteKeepsTheOldTarget) {
  Run(3);
  TDataExporter* e = Exporter(0, 3, 0);
  e->BeginExport();
  for (int16_t frame : {0, 1}) {
    e->fCurrentExportFrame = frame;
    e->WriteFrame();
  }
  EXPECT_EQ(Slurp(target), "old");  // the target is replaced only at the end
  e->Cancel();                      // the user declined to go on
  e->Free();
  EXPECT_EQ(Slurp(target), "0.00\t0.00\r\n1.00\t2.00\r\n");

  std::ofstream(target, std::ios::binary) << "old";
  e = Exporter(0, 3, 0);
  e->BeginExport();
  e->fCurrentExportFrame = 0;
  e->WriteFrame();
  skCloseFile(e->fFile, 0);  // the file goes away under the export
  e->fCurrentExportFrame = 1;
  auto failed = CatchFailure([&] { e->WriteFrame(); });
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->code, 0);
  e->Free();
  EXPECT_EQ(Slurp(target), "old");
  EXPECT_FALSE(std::filesystem::exists(TemporaryFile()));
}

TEST_F(FileExport, InitialisationRefusesWhatCannotBeExported) {
  TObjectList* empty = NewList();
  TDataExporter* e = NewDataExporter();
  auto failed = CatchFailure([&] {
    e->IDataExporter(1002, &document, world, &view, 0, ExportTarget{}, ExportTarget{}, 0, 0, 1, 0, 1, 1, empty);
  });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, 0);  // silent
  e->Free();
  e = NewDataExporter();
  failed = CatchFailure([&] {
    e->IDataExporter(1002, &document, world, &view, 0, ExportTarget{}, ExportTarget{}, 0, 0, 1, 0, 1, 1, nullptr);
  });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, kMemFullErr);
  e->Free();
  empty->Free();
  EXPECT_EQ(Slurp(target), "old");
}

}  // namespace

namespace {

TEST(MeterResources, NoValueTextArrowsAndExportTitle) {
  EXPECT_EQ(std::string(gNoValueText.view()), "---");
  for (const char* name : {"UpArrow", "LeftArrow", "DownArrow", "RightArrow"})
    EXPECT_NE(skLoadToolIcon(name), plat::HICON{}) << name;
  TExportRunCommand command;
  EXPECT_EQ(std::string(command.ProgressTitle().view()), "Exporting data");
}

}  // namespace

namespace {

TEST(ExportDialogInput, FrameNumbersAreWholeNumbersFrom0To32766) {
  struct Case {
    const char* text;
    int frame;  // -1: refused
  } cases[] = {{"0", 0}, {"32766", 32766}, {" 12 ", 12}, {"32767", -1}, {"-1", -1}, {"abc", -1},
               {"", -1},  {"1e3", -1},     {"4.5", -1},  {"999999", -1}};
  for (const Case& c : cases) {
    int16_t frame = -7;
    const bool ok = ParseExportFrame(PString(c.text), &frame);
    EXPECT_EQ(ok, c.frame >= 0) << c.text;
    if (ok) {
      EXPECT_EQ(frame, c.frame) << c.text;
    }
  }
}

// A main view that keeps the export range.
struct KeepingView : TEventHandler, ExportRangeKeeper {
  ExportSettings GetExportRange() override { return settings; }
  void SetExportRange(const ExportSettings& s) override { settings = s; }
  ExportSettings settings;
};

struct ExportCommand : FileExport {
  KeepingView keeper;
  int16_t CodeOfDoIt(TFileExportCommand* c) {
    auto f = CatchFailure([&] { c->DoIt(); });
    return f ? f->code : 1;
  }
};

TEST_F(ExportCommand, RefusalsAndTheRunCommandItMakes) {
  TExportFramesCommand* frames = NewExportFramesCommand();
  frames->IFileExportCommand(kExportFramesCommand, &document, &keeper, world, 0);
  EXPECT_EQ(CodeOfDoIt(frames), kExportImpossibleErr);
  frames->Free();

  TExportDataCommand* data = NewExportDataCommand();
  data->IExportDataCommand(kExportDataCommand, &document, &keeper, world, list);
  plat::SetFileDialogResponder([](const plat::FileDialogRequest&) { return plat::FileDialogAnswer{}; });
  EXPECT_EQ(CodeOfDoIt(data), 0);  // cancelled: silent
  plat::SetFileDialogResponder(nullptr);
  EXPECT_EQ(Slurp(target), "old");

  // The run command takes the range and options the dialog left in the view.
  keeper.settings = ExportSettings{1, 2, 0, 0, 0};
  ExportTarget t;
  t.name = PString(target);
  TExportRunCommand* run = data->MakeExportRunCommand(t, ExportTarget{}, 0);
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(run->IsMember(582));
  run->DoIt();
  run->Free();
  data->Free();
  EXPECT_EQ(Slurp(target), "2.00\r\n4.00\r\n");
}

// The save dialog through its responder: what it proposes, the entries it refuses (and keeps
// open with), the question before an existing file is replaced, and the range it leaves in the
// view for the run command.
TEST_F(ExportCommand, TheSaveDialogProposesTheRangeAndRefusesWhatIsNotAFrame) {
  std::vector<plat::FileDialogRequest> asked;
  std::vector<plat::FileDialogAnswer> answers;
  auto answer = [&](std::map<int, std::string> values, std::string path) {
    plat::FileDialogAnswer a;
    a.ok = !path.empty();
    a.path = QString::fromStdString(path);
    a.values = std::move(values);
    answers.push_back(a);
  };
  plat::SetFileDialogResponder([&](const plat::FileDialogRequest& r) {
    asked.push_back(r);
    plat::FileDialogAnswer a = answers.empty() ? plat::FileDialogAnswer{} : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return a;
  });
  std::vector<std::string> boxes;
  int replace = plat::IDNO;
  plat::SetMessageBoxResponder([&](const plat::MessageBoxRequest& r) {
    boxes.push_back(r.caption + ": " + r.text);
    return r.caption == "File Changed" ? replace : plat::IDOK;
  });
  keeper.settings = ExportSettings{5, 9, 0, 0, 1};
  PString path("*.*");
  // Not a number, then beyond the last frame number: both refused with the value error.
  answer({{1000, "abc"}, {1010, "3"}}, target);
  answer({{1000, "0"}, {1010, "32767"}}, target);
  // Good numbers for an existing file: the user declines to replace it, then cancels.
  answer({{1000, "2"}, {1010, "40"}, {1001, "1"}, {1002, "0"}}, target);
  EXPECT_FALSE(RunExportFileDialog(world, &keeper, &path));
  ASSERT_EQ(asked.size(), 4u);
  // Nothing recorded: 0 to 100, with the options the view kept; no document filters.
  EXPECT_EQ(asked[0].values.at(1000), "0");
  EXPECT_EQ(asked[0].values.at(1010), "100");
  EXPECT_EQ(asked[0].values.at(1001), "0");
  EXPECT_EQ(asked[0].values.at(1002), "1");
  EXPECT_FALSE(asked[0].document);
  EXPECT_EQ(asked[1].values.at(1000), "abc") << "a refused OK keeps the entries";
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[0].find("not valid"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[1].find("not valid"), std::string::npos) << boxes[1];
  EXPECT_EQ(boxes[2], "File Changed: Replace Current \"" + target + "\"?");
  // The OK that was declined at the question stored its range and options all the same.
  EXPECT_EQ(keeper.settings.first, 2);
  EXPECT_EQ(keeper.settings.last, 40);
  EXPECT_EQ(keeper.settings.firstFieldColumn, 1);
  EXPECT_EQ(keeper.settings.headers, 0);

  // Recorded frames 0 to 6: that range is proposed; Yes replaces; the path comes back.
  Run(6);
  replace = plat::IDYES;
  asked.clear();
  answer({{1000, "1"}, {1010, "3"}}, target);
  EXPECT_TRUE(RunExportFileDialog(world, &keeper, &path));
  EXPECT_EQ(asked[0].values.at(1010), "6");
  EXPECT_EQ(std::string(path.view()), target);
  EXPECT_EQ(keeper.settings.first, 1);
  EXPECT_EQ(keeper.settings.last, 3);

  // The whole command: the file of an open document is refused (-47) and left alone.
  TDocument open;
  open.fFileName = PString(target);
  auto* app = new TFrameworkApp;
  IApplication(app);
  LoopState().firstIdle = false;  // no untitled document at the first event
  ListInsertLast(&open, app->fDocuments);
  TExportDataCommand* data = NewExportDataCommand();
  data->IExportDataCommand(kExportDataCommand, &document, &keeper, world, list);
  answer({{1000, "0"}, {1010, "3"}}, target);
  EXPECT_EQ(CodeOfDoIt(data), -47);
  EXPECT_EQ(Slurp(target), "old");
  ListDelete(&open, app->fDocuments);
  data->Free();
  app->Free();
  gApplication = nullptr;
  plat::SetFileDialogResponder(nullptr);
  plat::SetMessageBoxResponder(nullptr);
}

}  // namespace

namespace {

struct MeterFields : ::testing::Test, metertest::MeterWorld {};

// A change that links one of the meter's dependents to a new object links the meter to it.
TEST_F(MeterFields, AChangeOfADependentLinksTheMeterToTheNewObject) {
  TOutput* m = Add("M", {{"A", "t"}});
  TOutput* measured = Add("N", {{"A", "t"}});
  TOutput* other = Add("O", {{"A", "t"}});
  m->AddDependent(measured);
  EXPECT_FALSE(m->IsLinkedTo(other));
  m->RelayToDependents(measured, measured, other, nullptr);
  EXPECT_TRUE(m->IsLinkedTo(other));
  // From an object that is no dependent: only the base's relay, no new link.
  TOutput* stranger = Add("S", {{"A", "t"}});
  m->RelayToDependents(other, other, stranger, nullptr);
  EXPECT_FALSE(m->IsLinkedTo(stranger));
}

TEST_F(MeterFields, PropertyCodesAndFieldEditing) {
  TOutput* m = Add("M", {{"A", "t"}, {"B", "2*t"}, {"C", "3*t"}});
  int16_t value = 0, enabled = 0;
  // Field 1's automatic range reads as off while paging is on, whatever it holds.
  m->SetFieldAutoRange(1, 1);
  ASSERT_TRUE(m->GetBooleanProperty(MakeFourCharCode("o b0"), &value, &enabled));
  EXPECT_EQ(value, 0);
  m->SetWrap(0);
  m->GetBooleanProperty(MakeFourCharCode("o b0"), &value, &enabled);
  EXPECT_EQ(value, 1);
  // Units are not answered while bars are shown; the dash flag only with a positive minimum.
  m->SetStyle(kMeterBar);
  EXPECT_FALSE(m->GetBooleanProperty(MakeFourCharCode("o Un"), &value, &enabled));
  EXPECT_FALSE(m->GetBooleanProperty(MakeFourCharCode("o -1"), &value, &enabled));
  m->SetFieldRange(2, 1, 5);
  EXPECT_TRUE(m->GetBooleanProperty(MakeFourCharCode("o -1"), &value, &enabled));
  // The label code one past the last field adds a field; an empty formula removes one.
  m->CycleFields();
  m->SetStringProperty(MakeFourCharCode("o n3"), PString("D"));
  ASSERT_EQ(m->FieldCount(), 4);
  EXPECT_EQ(std::string(m->GetFieldLabel(4).view()), "D");
  TEquation empty;
  empty.Initialize();
  empty.SetText(PString(""));
  m->SetValueProperty(MakeFourCharCode("o e1"), &empty);
  ASSERT_EQ(m->FieldCount(), 3);
  EXPECT_EQ(m->fRotation, 0);  // deleting a field resets the rotation
  EXPECT_EQ(std::string(m->GetFieldLabel(2).view()), "B");
}

TEST_F(MeterFields, TextMetersNeverRangeAndDroppedFramesLeaveTheIntervalLists) {
  TOutput* m = Add("M", {{"A", "t"}, {"B", "4*t"}});
  m->SetWrap(0);
  m->SetFieldAutoRange(2, 1);
  ASSERT_EQ(RunTo(8), 1);
  for (int16_t frame = 0; frame <= 8; ++frame) world->GoToFrame(frame, 1);
  EXPECT_EQ(m->Field(2)->fMax, 1);  // text style: no automatic range
  EXPECT_TRUE(m->Field(2)->Contains(8));
  m->ForgetFrames(5);
  EXPECT_FALSE(m->Field(2)->Contains(5));
  EXPECT_TRUE(m->Field(2)->Contains(4));
  EXPECT_EQ(m->fLoadedFrame, -42);
  // Graph style: the shown field grows on the frames numbered 3 modulo 4.
  m->SetStyle(kMeterGraph);
  world->GoToFrame(3, 1);
  EXPECT_EQ(m->Field(2)->fMax, 2 * 12 - 0);
}

TEST_F(MeterFields, LabelCharactersSurviveWriteAndRead) {
  const PString label("\xBF\xD8" "d\xC6 speed");
  EXPECT_EQ(MeterLabelFromStream(MeterLabelToStream(label)), label);
  // What older documents hold reads as the program shows it.
  EXPECT_EQ(MeterLabelFromStream(PString("\xBF\xC6")), PString("\xD8" "d"));
}

TEST_F(MeterFields, MoreThanFiveFieldsIsADefectiveRecord) {
  TOutput* m = Add("M", {{"A", "t"}});
  TTagWriter* writer = WriteWorldObjects({m}, 1, world, 2, nullptr);
  Handle block = writer->DetachHandle();
  delete writer;
  // The field count of record 5216 follows its tag (binary: big-endian 16-bit words).
  auto* bytes = static_cast<uint8_t*>(block->data);
  const uint32_t size = GetHandleSize(block);
  bool patched = false;
  for (uint32_t i = 0; i + 3 < size && !patched; ++i)
    if (bytes[i] == 0x14 && bytes[i + 1] == 0x60 && bytes[i + 2] == 0 && bytes[i + 3] == 1) {
      bytes[i + 3] = 6;
      patched = true;
    }
  ASSERT_TRUE(patched);
  TRunWorld* back = new TRunWorld;
  back->Initialize();
  auto failed = CatchFailure([&] { ReadWorldFromHandle(block, 2, back, nullptr, nullptr)->FinishAndFree(); });
  FreeHandle(block);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, kBadBinaryData);
  back->FreeLinkedObjects();
  back->Free();
}

}  // namespace

namespace {

TEST_F(MeterFields, AttachingFillsThePlaceholdersOfTheFormulas) {
  TOutput* m = Add("M", {{"A", "y[\xA5]"}, {"B", "x[&]+x[@]"}, {"C", "t"}});
  TOutput* first = Add("F", {{"A", "t"}});
  TOutput* second = Add("S", {{"A", "t"}});
  m->SetObjects(first, second);
  PString a, b;
  m->GetFieldSource(1)->GetText(&a);
  m->GetFieldSource(2)->GetText(&b);
  EXPECT_EQ(std::string(a.view()), std::string("y[") + first->fIDText + "]");
  EXPECT_EQ(std::string(b.view()), std::string("x[") + first->fIDText + "]+x[" + second->fIDText + "]");
  EXPECT_TRUE(m->HasDependent(first));
  EXPECT_TRUE(m->HasDependent(second));
}

TEST_F(MeterFields, FrameButtonsSwitchTheStyleAndTheFields) {
  TOutput* m = Add("M", {{"A", "t"}, {"B", "2*t"}, {"C", "3*t"}});
  auto centre = [](SKRect r) { return MakeSKPoint(static_cast<int16_t>((r.left + r.right) / 2), static_cast<int16_t>((r.top + r.bottom) / 2)); };
  // Style button: text, graph, bar, text.
  for (int16_t expected : {kMeterGraph, kMeterBar, kMeterText}) {
    ASSERT_TRUE(m->HitButton(centre(m->GetStyleButtonRect())));
    m->TrackButton(0, centre(m->GetStyleButtonRect()));
    EXPECT_TRUE(m->TrackButton(2, centre(m->GetStyleButtonRect())));
    EXPECT_EQ(m->fStyle, expected);
  }
  // A field button toggles its field; released outside it, nothing happens.
  ASSERT_TRUE(m->HitButton(centre(m->GetFieldButtonRect(3))));
  EXPECT_EQ(m->fTrackedButton, 3);
  m->TrackButton(0, centre(m->GetFieldButtonRect(3)));
  EXPECT_TRUE(m->TrackButton(1, MakeSKPoint(-100, -100)));  // left the button
  EXPECT_FALSE(m->TrackButton(2, MakeSKPoint(-100, -100)));
  EXPECT_TRUE(m->IsFieldShown(3));
  m->HitButton(centre(m->GetFieldButtonRect(3)));
  m->TrackButton(0, centre(m->GetFieldButtonRect(3)));
  m->TrackButton(2, centre(m->GetFieldButtonRect(3)));
  EXPECT_FALSE(m->IsFieldShown(3));
  EXPECT_EQ(m->fTrackedButton, 0);
}

}  // namespace
