// Documents as a user keeps them: a text document cut short at any of its record boundaries is
// refused with a message when opened, and so is one whose count of reference frames is far more
// than it holds (without taking memory for it), while the open world stays as it was; a save keeps
// the file's mode, and a document opened through a symbolic link is saved into the link's
// target, the link staying a link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/scenarios/lab_steps.h"
#include "tests/xsession/sk_screen.h"

namespace {

using namespace xs;

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A world of two bodies: a rectangle and a circle.
void DrawTwoBodies(const Sk& sk, const WorldWindow& w) {
  DrawRectangle(sk, w, {60, 60}, {170, 95});
  ChooseTool(sk, w, strip::kCircle);
  sk.WaitIdle();
  Drag(w.At(230, 130), w.At(277, 177));
  sk.WaitIdle();
}

// The two bodies saved in the text form; the program is left running with them open.
std::string SavedTextWorld(const Sk& sk, const WorldWindow& w, const std::string& path) {
  DrawTwoBodies(sk, w);
  EXPECT_TRUE(SaveAs(sk, path));
  return FileBytes(path);
}

// File > Open of the path: refused, a message comes up (the alert titled "SK"); true once its
// OK has closed it and no window of the document came.
bool OpenRefused(const Sk& sk, const std::string& path, ms bound = kDefaultWait) {
  const size_t windows = sk.Windows().size();
  if (!ChooseMenu(sk, 'f', "o") || !sk.WaitForWindow("Open")) return false;
  sk.WaitForActive("Open");
  sk.WaitIdle();
  Type(path);
  Keys("Return");
  if (!WaitUntil([&] { return !sk.FindWindow("Open") && sk.Windows().size() > windows; }, "the refusal of " + path,
                 bound))
    return false;
  sk.WaitIdle();
  Keys("Return");
  return WaitUntil([&] { return sk.Windows().size() == windows; }, "the message to close") && sk.WaitIdle();
}

TEST(Documents, ATextDocumentCutAtAnyRecordBoundaryIsRefused) {
  const std::string folder = FreshFolder("documents");
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  const std::string text = SavedTextWorld(sk, w, folder + "/whole.kvm");
  ASSERT_EQ(text.substr(0, 4), "KVMX");
  const QImage world = GrabScreen();

  // Each blank line ends a record or an object; the document stops right after it.
  std::vector<size_t> cuts;
  for (size_t at = text.find("\r\n\r\n"); at != std::string::npos; at = text.find("\r\n\r\n", at + 1))
    if (at + 4 < text.size()) cuts.push_back(at + 4);
  ASSERT_GT(cuts.size(), 4u);
  // Cuts inside an object, and cuts right after one, where the document stops as a whole one
  // does (an end mark and two blank lines).
  std::vector<size_t> inside, after;
  for (size_t c : cuts) (text.compare(c - 8, 8, "-1\r\n\r\n\r\n") == 0 ? after : inside).push_back(c);
  auto refused = [&](const std::vector<size_t>& at, size_t most, ms bound) {
    int checked = 0;
    for (size_t i = 0; i < at.size() && size_t(checked) < most; i += std::max<size_t>(1, at.size() / 8), ++checked) {
      const std::string cut = folder + "/cut-" + std::to_string(at[i]) + ".kvm";
      Put(cut, text.substr(0, at[i]));
      EXPECT_TRUE(OpenRefused(sk, cut, bound)) << "cut at byte " << at[i];
    }
    EXPECT_GT(checked, 0);
  };
  refused(inside, 6, kDefaultWait);
  ASSERT_FALSE(::testing::Test::HasFailure());
  EXPECT_FALSE(Changed(world, GrabScreen(), w.view)) << "the open world stays as it was";
  refused(after, 8, kDefaultWait);
  EXPECT_FALSE(Changed(world, GrabScreen(), w.view)) << "the open world stays as it was";
}


// A count the document states, put far beyond what the document holds.
struct HugeCount {
  const char* where;
  std::string (*put)(std::string text);  // the text with the count changed; empty when not found
};

// The world's count of reference frames: a 16-bit field, so its largest value.
std::string FramesCount(std::string text) {
  const std::string frames = "5011\r\n2, 3       \r\n0 0 \r\n0\r\n";
  const size_t at = text.find(frames);
  if (at == std::string::npos) return {};
  return text.replace(at, frames.size(), "5011\r\n2, 3       \r\n0 0 \r\n32767\r\n");
}

// The recorded frames are a byte record: after its packet line, the 32-bit size of the block
// (4 bytes, least significant first), then the block, whose last bytes count its frames.
size_t HistoryBlock(const std::string& text, uint32_t* size) {
  const std::string tag = "\r\n19999\r\n1, ";
  const size_t at = text.find(tag);
  if (at == std::string::npos) return std::string::npos;
  const size_t data = text.find("\r\n", at + tag.size());
  if (data == std::string::npos || data + 6 > text.size()) return std::string::npos;
  const auto* b = reinterpret_cast<const uint8_t*>(text.data() + data + 2);
  *size = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return data + 2;
}

std::string HistorySize(std::string text) {
  uint32_t size = 0;
  const size_t at = HistoryBlock(text, &size);
  if (at == std::string::npos) return {};
  return text.replace(at, 4, std::string("\xFF\xFF\xFF\x7F", 4));
}

// The frame count of the block's trailer: 32 bits, most significant first, 8 bytes before the
// block's end.
std::string HistoryFrames(std::string text) {
  uint32_t size = 0;
  const size_t at = HistoryBlock(text, &size);
  if (at == std::string::npos || size < 24 || at + 4 + size > text.size()) return {};
  return text.replace(at + 4 + size - 8, 4, std::string("\x7F\xFF\xFF\xFF", 4));
}

TEST(Documents, AHugeCountIsRefusedWithoutTakingMemoryForIt) {
  const std::string folder = FreshFolder("documents");
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawTwoBodies(sk, w);
  // A few frames, saved with the world.
  for (int k = 0; k < 3; ++k) {
    Click(w.StepForward());
    sk.WaitIdle();
  }
  ASSERT_TRUE(lab::SaveAs(sk, folder + "/whole.kvm", true)) << "saved with its frames";
  const std::string text = FileBytes(folder + "/whole.kvm");
  const HugeCount counts[] = {{"the world's count of reference frames (16 bits)", FramesCount},
                              {"the size of the recorded frames' block (32 bits)", HistorySize},
                              {"the count of recorded frames (32 bits)", HistoryFrames}};
  for (const HugeCount& c : counts) {
    SCOPED_TRACE(c.where);
    const std::string huge = c.put(text);
    ASSERT_FALSE(huge.empty()) << "the count in the saved document";
    Put(folder + "/huge.kvm", huge);
    const long before = sk.PeakResidentKiB();
    EXPECT_TRUE(OpenRefused(sk, folder + "/huge.kvm"));
#if !defined(__SANITIZE_ADDRESS__)
    // (Under the address sanitizer its shadow memory and quarantine count in the resident set.)
    EXPECT_LE(sk.PeakResidentKiB() - before, 10 * 1024) << "peak resident memory grew by more than 10 MB";
#else
    (void)before;
#endif
  }
}

TEST(Documents, ASaveKeepsTheFilesModeAndALinkStaysALink) {
  const std::string folder = FreshFolder("documents");
  const std::string target = folder + "/lab.sk", link = folder + "/link.sk";
  {
    Sk sk;
    ASSERT_TRUE(sk.Started());
    WorldWindow w = WaitForWorldWindow(sk);
    ASSERT_TRUE(w);
    DrawRectangle(sk, w, {60, 60}, {170, 95});
    ASSERT_TRUE(SaveAs(sk, target));
  }
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string saved = FileBytes(target);

  Sk sk(SkOptions::In("", {link}));
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawRectangle(sk, w, {60, 150}, {170, 185});
  Keys("ctrl+s");
  ASSERT_TRUE(WaitUntil([&] { return FileBytes(target) != saved; }, "the save into the link's target"));
  sk.WaitIdle();
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its mode";
}

}  // namespace
