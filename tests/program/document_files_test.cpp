// World documents as files: a world of every kind reopens to the same bytes in both forms, a
// text document cut after any of its objects is refused, a save keeps the file's mode and a
// symbolic link, and what cannot be opened (a folder, a pipe) is refused with its own message.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "every_kind_world.h"
#include "toolbox/files.h"
#include "worldview/worldwindow.h"
#include "app/app_commands.h"

namespace {

std::string Bytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

// The process's peak resident memory, in kilobytes (it only grows).
long PeakResidentKB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

// Where two files' bytes differ, for a failure message of reasonable size.
std::string Differences(const std::string& a, const std::string& b) {
  std::string out;
  if (a.size() != b.size()) out = "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + "; ";
  int shown = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()) && shown < 12; ++i)
    if (a[i] != b[i]) {
      out += std::to_string(i) + " ";
      ++shown;
    }
  return out;
}

void Put(const QString& path, const std::string& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

struct DocumentFiles : EveryKindWorld {
  // The slider that drives the first box's x goes: it was made with the box away from the
  // slider's value, so a document's reading (which computes x from the slider) would put the
  // box elsewhere than where it stands.
  void SetUp() override {
    EveryKindWorld::SetUp();
    world->DeselectAll();
    for (const EveryKind& k : kinds)
      if (std::string(k.name) == "input") world->SetSelectedState(k.object, 1, 1);
    Choose(cClear);
    world->GoToFrame(0);
    s.WaitForIdle();
  }
  QTemporaryDir dir;
  std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
  QString QPath(const char* name) const { return dir.filePath(name); }
  // Saves the front world under the name through Save As.
  void SaveAs(const std::string& path) {
    s.AnswerFileDialogs({path});
    Choose(cSaveAs);
  }
  // Opens the file through File > Open; answers the alerts it shows.
  void Open(const std::string& path, int alerts = 0) {
    s.AnswerFileDialogs({path});
    if (alerts) s.AnswerAlerts(alerts);
    Choose(cOpen);
  }
  // The open of the file is refused: one alert whose text holds the words, no new document.
  void ExpectRefused(const std::string& path, const char* words) {
    const size_t documents = s.Documents().size(), alerts = s.AlertTexts().size();
    Open(path, 1);
    EXPECT_EQ(s.Documents().size(), documents) << path;
    ASSERT_EQ(s.AlertTexts().size(), alerts + 1) << path;
    EXPECT_NE(s.AlertTexts().back().find(words), std::string::npos) << s.AlertTexts().back();
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

TEST_F(DocumentFiles, AWorldOfEveryKindReopensAndSavesToTheSameBytesInBothForms) {
  SaveAs(Path("w.sk"));
  SaveAs(Path("w.kvm"));
  const std::string binary = Bytes(QPath("w.sk")), text = Bytes(QPath("w.kvm"));
  ASSERT_EQ(binary.substr(0, 4), "JqqX");
  ASSERT_EQ(text.substr(0, 4), "KVMX");
  Choose(cClose);  // the world is saved: closing it asks nothing
  ASSERT_TRUE(s.Documents().empty());
  struct Case {
    const char* first;
    const char* again;
  } cases[] = {{"w.sk", "w2.sk"}, {"w.kvm", "w2.kvm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    Open(Path(c.first), 1);
    ASSERT_EQ(s.Documents().size(), 1u) << (s.AlertTexts().empty() ? "" : s.AlertTexts().back());
    SaveAs(Path(c.again));
    const std::string first = Bytes(QPath(c.first)), again = Bytes(QPath(c.again));
    EXPECT_TRUE(first == again) << Differences(first, again);

    Choose(cClose);
  }
}

// The text form: every object section ends with its end mark and an empty line, and the whole
// text with one more line end. A text cut after any section, or inside the last one, is
// refused and opens nothing, where it used to open with the objects after the cut missing.
TEST_F(DocumentFiles, ATextDocumentCutAfterAnyOfItsObjectsIsRefused) {
  SaveAs(Path("w.kvm"));
  const std::string text = Bytes(QPath("w.kvm"));
  const std::string mark = "\r\n-1\r\n\r\n";
  std::vector<size_t> cuts;
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    cuts.push_back(at + mark.size());      // after a section's empty line
    cuts.push_back(at + mark.size() - 2);  // after its end mark
  }
  ASSERT_GT(cuts.size(), 40u);
  ASSERT_EQ(cuts[cuts.size() - 2], text.size() - 2) << "the text ends with one more line end";
  cuts.push_back(text.size() - 1);  // the final line end cut in half
  cuts.erase(cuts.end() - 3);       // the whole text itself
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    Put(QPath("cut.kvm"), text.substr(0, cut));
    ExpectRefused(Path("cut.kvm"), "cannot be read");
  }
  Put(QPath("whole.kvm"), text);
  Open(Path("whole.kvm"));
  EXPECT_EQ(s.Documents().size(), 2u);

  // A document saved before documents were framed (no record 20 opening the world's section,
  // no closing section of the world) opens as it always did.
  const std::string opening = "\r\n1\r\n20\r\n2, 0       \r\n\r\n", closing = "\r\n1\r\n20\r\n2, 0       \r\n\r\n-1\r\n\r\n";
  std::string unframed = text;
  ASSERT_EQ(unframed.rfind(closing), unframed.size() - closing.size() - 2) << "the closing section ends the text";
  unframed.erase(unframed.size() - closing.size() - 2, closing.size());
  const size_t at = unframed.find(opening);
  ASSERT_NE(at, std::string::npos) << "the frame record opens the world's section";
  unframed.replace(at, opening.size(), "\r\n1\r\n");
  Put(QPath("unframed.kvm"), unframed);
  Open(Path("unframed.kvm"));
  EXPECT_EQ(s.Documents().size(), 3u) << (s.AlertTexts().empty() ? "" : s.AlertTexts().back());
}

// The binary form frames its documents alike: one that stops after its last object, before the
// world's closing section (its id, record 20, the end mark), is refused.
TEST_F(DocumentFiles, ABinaryDocumentCutAfterItsLastObjectIsRefused) {
  SaveAs(Path("w.sk"));
  const std::string bytes = Bytes(QPath("w.sk"));
  const std::string closing("\xFF\xFF\x00\x01\x00\x14\xFF\xFF", 8);
  ASSERT_GE(bytes.size(), closing.size());
  ASSERT_EQ(bytes.substr(bytes.size() - closing.size()), closing) << "the world's closing section ends the document";
  Put(QPath("cut.sk"), bytes.substr(0, bytes.size() - 6));
  ExpectRefused(Path("cut.sk"), "the data ended before it was complete");
}

// A link to an id that the document does not hold makes it damaged: the spring between the
// boxes names a box that is not there.
TEST_F(DocumentFiles, ALinkToAnIdTheDocumentDoesNotHoldIsRefused) {
  SaveAs(Path("w.kvm"));
  std::string text = Bytes(QPath("w.kvm"));
  // The sections of the second box (id 301) are renumbered to an id nothing names.
  const std::string section = "\r\n\r\n301\r\n";
  size_t renamed = 0;
  for (size_t at = text.find(section); at != std::string::npos; at = text.find(section, at + 1)) {
    text.replace(at, section.size(), "\r\n\r\n309\r\n");
    ++renamed;
  }
  ASSERT_GT(renamed, 0u);
  Put(QPath("links.kvm"), text);
  ExpectRefused(Path("links.kvm"), "cannot be read");
}

// A window size that is not a number, or that no window can take, gives the world's window its
// default place and size instead of a title bar alone.
TEST_F(DocumentFiles, AWindowSizeThatIsNoNumberOpensTheDefaultWindow) {
  SaveAs(Path("w.kvm"));
  const std::string text = Bytes(QPath("w.kvm"));
  const std::string record = "5211\r\n2, 10      \r\n";
  const size_t at = text.find(record);
  ASSERT_NE(at, std::string::npos);
  const size_t height = at + record.size();  // the height comes first
  for (const char* bad : {"nan", "-5", "0", "30000"}) {
    SCOPED_TRACE(bad);
    std::string changed = text;
    changed.replace(height, text.find("\r\n", height) - height, bad);
    Put(QPath("layout.kvm"), changed);
    Open(Path("layout.kvm"));
    ASSERT_EQ(s.Documents().size(), 2u);
    TUIWorld* opened = s.Documents()[1]->fSKWorld;
    ASSERT_NE(opened->fWindow, nullptr);
    EXPECT_GE(opened->fWindow->fSize.v, kWorldWindowMinHeight);
    EXPECT_LE(opened->fWindow->fSize.v, 16000);
    EXPECT_GE(opened->fWindow->fSize.h, kWorldWindowMinWidth);
    Choose(cClose);
  }
}

// A save replaces the file through a temporary file, and the new file keeps the old one's mode;
// a new file gets the mode the user's umask gives. Saving onto a symbolic link replaces the
// file it points to, and the link stays a link.
TEST_F(DocumentFiles, ASaveKeepsTheFilesModeAndASymbolicLink) {
  const mode_t mask = ::umask(027);
  SaveAs(Path("new.sk"));
  EXPECT_EQ(ModeOf(Path("new.sk")), 0640u);
  ::umask(mask);
  for (mode_t mode : {0644u, 0600u, 0664u}) {
    ASSERT_EQ(::chmod(Path("new.sk").c_str(), mode), 0);
    doc->SetChangeCount(1);
    Choose(cSave);
    EXPECT_EQ(ModeOf(Path("new.sk")), mode);
  }
  ASSERT_TRUE(QDir().mkpath(QPath("sub")));
  Put(QPath("sub/target.sk"), "old");
  ASSERT_EQ(::symlink("sub/target.sk", Path("link.sk").c_str()), 0);
  SaveAs(Path("link.sk"));
  EXPECT_TRUE(QFileInfo(QPath("link.sk")).isSymLink());
  EXPECT_EQ(Bytes(QPath("sub/target.sk")), Bytes(QPath("new.sk")));
  EXPECT_TRUE(QDir(QPath("")).entryList({".sk-save-*"}, QDir::Hidden | QDir::Files).isEmpty());
}

// What is not a plain file is refused at once, with a message that says what it is.
TEST_F(DocumentFiles, AFolderOrAPipeIsRefusedWithItsOwnMessage) {
  ASSERT_TRUE(QDir().mkpath(QPath("folder.sk")));
  ExpectRefused(Path("folder.sk"), "folder");
  ASSERT_EQ(::mkfifo(Path("pipe.sk").c_str(), 0600), 0);
  ExpectRefused(Path("pipe.sk"), "not a plain file");
}

// Numbers that a damaged document holds where a count, a tag or a rotation belongs: the
// document opens whole or is refused, and its world closes again without touching freed objects
// or fields that are not there.
TEST_F(DocumentFiles, DamagedNumbersOpenOrAreRefusedAndTheWorldClosesCleanly) {
  SaveAs(Path("w.kvm"));
  const std::string text = Bytes(QPath("w.kvm"));
  // The sections of the slot's point on the first box and of the anchor (the input in the
  // list is gone).
  std::string slotPoint, anchor;
  for (const EveryKind& k : kinds) {
    if (std::string(k.name) == "anchor") anchor = "\r\n\r\n" + std::to_string(k.object->GetID()) + "\r\n";
    if (auto* slot = std::string(k.name) == "slot" ? static_cast<TSlot*>(k.object) : nullptr)
      for (int32_t i = 1; i <= slot->fPoints->fCount; ++i)
        if (auto* p = dynamic_cast<TPoint*>(static_cast<TLink*>(ListAt(i, slot->fPoints))); p && p->fMass == a)
          slotPoint = "\r\n\r\n" + std::to_string(p->GetID()) + "\r\n";
  }
  ASSERT_FALSE(slotPoint.empty());
  ASSERT_FALSE(anchor.empty());
  struct Row {
    const char* what;
    std::string find, replace;
    bool refused;
  } rows[] = {
      // A point of the slot loses its records: its tag reads as the end of its section, and
      // what the slot names is not there.
      {"a slot's point's first tag", slotPoint + "1500\r\n", slotPoint + "2147483647\r\n", true},
      // The anchor loses its records the same way: its own record's tag reads as the end of
      // its section, and the point records after it would make a plain point in its place,
      // the body no longer pinned, with nothing missing that anything names.
      {"the anchor's first tag", anchor + "5002\r\n", anchor + "2147483647\r\n", true},
      // The world's count of reference frames, far more than the data holds: refused before
      // a frame is made for it.
      {"the count of frames", "5011\r\n2, 3       \r\n0 0 \r\n0\r\n", "5011\r\n2, 3       \r\n0 0 \r\n32767\r\n", true},
      // A unit system the program does not have: a damaged document, not a part of the
      // program that is missing.
      {"the unit system", "5015\r\n2, 61      \r\n2\r\n", "5015\r\n2, 61      \r\n77\r\n", true},
      // The meter's rotation of its fields, negative.
      {"a meter's rotation", "5213\r\n2, 12      \r\n0\r\n0\r\n0\r\n1\r\n19\r\n0\r\n",
       "5213\r\n2, 12      \r\n0\r\n0\r\n0\r\n1\r\n19\r\n-2147483647\r\n", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string changed = text;
    const size_t at = changed.find(r.find);
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, r.find.size(), r.replace);
    Put(QPath("damaged.kvm"), changed);
    if (r.refused) {
      const long before = PeakResidentKB();
      ExpectRefused(Path("damaged.kvm"), "cannot be read");
      EXPECT_LE(PeakResidentKB() - before, 10 * 1024) << "the peak resident memory grew";
      continue;
    }
    Open(Path("damaged.kvm"));
    ASSERT_EQ(s.Documents().size(), 2u);
    Choose(cClose);
    EXPECT_EQ(s.Documents().size(), 1u);
  }
}

}  // namespace
