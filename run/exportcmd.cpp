/*
 * Carries out the export commands: it asks for a target file and a range of frames, then posts a
 * separate command that does the export. TFileExportCommand::DoIt sets the order, and the data and
 * frames commands fill in steps of it, such as the check that the export is available or the
 * making of the run command. The chosen range travels through the view: the dialog stores it in
 * the view's ExportRangeKeeper, and the data command reads it back from there. The initialising
 * method must run before DoIt, because it sets the view, world and file type DoIt works with.
 */
#include "run/exportcmd.h"

#include <new>
#include <string>

#include <QFileInfo>

#include "app/application.h"
#include "app/document.h"
#include "platform/cp1252.h"
#include "platform/dialog.h"
#include "platform/native_file_dialog.h"
#include "platform/msgbox.h"
#include "run/dataexport.h"
#include "run/runworld.h"
#include "toolbox/files.h"
#include "toolbox/services.h"
#include "toolbox/resources.h"

namespace {
constexpr FourCharCode kTextType = MakeFourCharCode("TEXT");
// Refusing the file of an open document: the file is busy.
constexpr int16_t kFileBusyErr = -47;

// Unsaved documents have an empty file name and are passed over, as are empty list entries. With
// no application or document list, no file counts as open.
bool IsOpenDocumentFile(const PString& path) {
  if (gApplication == nullptr || gApplication->fDocuments == nullptr) return false;
  // The list counts from 1, so the last index is the size itself.
  for (int32_t i = 1; i <= ListGetSize(gApplication->fDocuments); ++i) {
    auto* document = static_cast<TDocument*>(ListAt(i, gApplication->fDocuments));
    if (document && !document->fFileName.empty() && PStrEqual(document->fFileName, path)) return true;
  }
  return false;
}
}  // namespace

// Takes plain digits with blanks around them: " 120 " gives 120, while "-1", "1.5" and an empty
// text are refused. The frame is written only on success.
bool ParseExportFrame(const PString& text, int16_t* frame) {
  std::string_view t = text.view();
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // Five digits at most keep the sum below 100000, so it cannot overflow; the length includes
  // leading zeros, so "000012" is refused.
  if (t.empty() || t.size() > 5) return false;
  int32_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // The limit is one below the largest int16_t, so a frame accepted here can still be raised by
  // one without overflowing.
  if (value > 32766) return false;
  *frame = static_cast<int16_t>(value);
  return true;
}

namespace {
// The value errors of dialog items (list 300): entry 1, a value that is not valid.
constexpr int16_t kValueErrorList = 300;
constexpr int16_t kInvalidValueEntry = 1;
// A resource the library lacks.
constexpr int16_t kMissingResourceErr = -25005;

std::string FrameText(int16_t frame) { return std::to_string(frame); }

// What the framework's save dialog refuses as a file name: nothing, wildcards, a folder.
bool IsFileName(const QString& path) {
  // The starting name "*.*" from DoIt is refused here if it comes back unchanged. A file that does
  // not exist yet is accepted.
  return !path.isEmpty() && !path.contains('*') && !path.contains('?') && !QFileInfo(path).isDir();
}
}  // namespace

// The path gives the name first shown and receives the chosen one; it stays unchanged when the
// user cancels.
bool RunExportFileDialog(TRunWorld* world, ExportRangeKeeper* keeper, PString* path) {
  if (gApplication) FlushEvents(gApplication);
  plat::DialogTemplate items;
  if (!plat::LoadDialogTemplate(GetResourceInstance(), int{kExportDialog}, &items)) RaiseFailure(kMissingResourceErr, 0);
  ExportSettings kept = keeper->GetExportRange();
  // The frames shown at first come from the world, not from the last export; only the two check
  // boxes start from the kept settings.
  int16_t first = world->GetWrappedFrames();
  int16_t last = world->GetLastFrame();
  // When the world has no frame after 0, the range offered ends at 100.
  if (last <= 0) last = 100;

  plat::FileDialogRequest request;
  request.owner = MainWindowHandle();
  request.title = items.caption;
  request.name = std::string(path->view());
  request.save = true;
  request.document = false;
  request.items = &items;
  request.values = {{kFirstFrameItem, FrameText(first)},
                    {kLastFrameItem, FrameText(last)},
                    {kFirstFieldItem, kept.firstFieldColumn ? "1" : "0"},
                    {kHeadersItem, kept.headers ? "1" : "0"}};
  // Called with the user's answer while the dialog is up. It refers to locals of this function,
  // which is sound because RunFileDialog finishes before they go.
  request.accept = [&](plat::FileDialogAnswer& answer) {
    // Works on a copy, so a bad number in the second field does not leave half a range in the
    // keeper.
    ExportSettings s = kept;
    if (!ParseExportFrame(PString(answer.values[kFirstFrameItem]), &s.first) ||
        !ParseExportFrame(PString(answer.values[kLastFrameItem]), &s.last)) {
      PString text;
      skGetIndString(text, kValueErrorList, kInvalidValueEntry);
      plat::MessageBox(request.owner, std::string(text.view()).c_str(), items.caption.c_str(),
                       plat::MB_OK | plat::MB_ICONEXCLAMATION);
      return false;
    }
    s.spare = 0;
    s.firstFieldColumn = answer.values[kFirstFieldItem] == "1" ? 1 : 0;
    s.headers = answer.values[kHeadersItem] == "1" ? 1 : 0;
    keeper->SetExportRange(s);  // kept also when the dialog then stays open
    if (!IsFileName(answer.path)) return false;
    if (QFileInfo::exists(answer.path)) {
      // The name is converted for display only; a character the code page lacks may look different
      // here and is dealt with after the dialog.
      const std::string question = "Replace Current \"" + plat::ToCp1252(answer.path) + "\"?";
      if (plat::MessageBox(request.owner, question.c_str(), "File Changed", plat::MB_YESNO | plat::MB_ICONQUESTION) !=
          plat::IDYES)
        return false;
    }
    return true;
  };
  plat::FileDialogAnswer answer = plat::RunFileDialog(request);
  if (!answer.ok) return false;
  bool lossless = true;
  std::string bytes = plat::ToCp1252(answer.path, &lossless);
  // A converted name that lost characters would point to another file, and a PString holds at most
  // 255 bytes, so either case is refused instead of being cut.
  if (!lossless || bytes.size() > 255) RaiseFailure(kFileNotFoundErr, 0);
  *path = PString(bytes);
  return true;
}

// Gives null when memory is short, and the object still needs its initialising method.
TExportDataCommand* NewExportDataCommand() { return new (std::nothrow) TExportDataCommand; }
TExportFramesCommand* NewExportFramesCommand() { return new (std::nothrow) TExportFramesCommand; }

void TFileExportCommand::IFileExportCommand(int16_t number, TDocument* document, TEventHandler* view,
                                            TRunWorld* world, FourCharCode fileType) {
  // Cleared before anything can raise, so a failed start leaves null pointers and not stray ones.
  fExportView = nullptr;
  fWorld = nullptr;
  fFileType = fileType;
  InitCommand(this, number, document, nullptr, nullptr);
  // Both pointers are stored only after this check, so DoIt can use them without testing them
  // again.
  if (view == nullptr || document == nullptr || world == nullptr) RaiseFailure(kMemFullErr, 0);
  fExportView = view;
  fWorld = world;
}

void TFileExportCommand::DoIt() {
  // Comes first so that an export that cannot be made is refused before the user is asked for a
  // file.
  CheckAvailable();
  auto* keeper = dynamic_cast<ExportRangeKeeper*>(fExportView);
  // Without a view that keeps the range the export cannot be made.
  if (keeper == nullptr) RaiseFailure(kExportImpossibleErr, 0);
  PString path("*.*");
  if (!RunExportFileDialog(fWorld, keeper, &path)) RaiseFailure(0, 0);  // cancelled: silent
  // The export replaces the target only when it ends, so nothing is deleted here; the file
  // of an open document is never a target.
  if (IsOpenDocumentFile(path)) RaiseFailure(kFileBusyErr, 0);
  // Must come before the target is filled in, since the step may change fFileType, which is copied
  // next.
  AfterFileChosen();
  ExportTarget target;
  target.type = fFileType;
  target.name = path;
  TExportRunCommand* run = MakeExportRunCommand(target, ExportTarget{}, 0);
  // A command that makes no run command ends quietly here.
  if (run == nullptr) return;
  // Until it is posted, the run command belongs to this method; a missing application or a failed
  // post frees it. The null check sits inside the guarded part for that reason.
  OnFailure([&] { FailIfNull(gApplication); gApplication->PostCommand(run); }, [&](const Failure&) { run->Free(); });
}

void TExportDataCommand::IExportDataCommand(int16_t number, TDocument* document, TEventHandler* view,
                                            TRunWorld* world, TObjectList* meters) {
  IFileExportCommand(number, document, view, world, kTextType);
  if (meters == nullptr) RaiseFailure(kMemFullErr, 0);
  // Keeps the pointer as given; the exporter receives the same list later.
  fMeters = meters;
}

void TExportDataCommand::AfterFileChosen() { fFileType = kTextType; }

TExportRunCommand* TExportDataCommand::MakeExportRunCommand(const ExportTarget& target,
                                                            const ExportTarget& alternate, int16_t useAlternate) {
  // Relies on DoIt, which has already made sure that the view is an ExportRangeKeeper and has let
  // the dialog store the new range there.
  ExportSettings s = dynamic_cast<ExportRangeKeeper*>(fExportView)->GetExportRange();
  TDataExporter* exporter = NewDataExporter();
  // Checked before initialising; from then on InitializeOrFree looks after the exporter if its
  // set-up fails.
  FailIfNull(exporter);
  return InitializeOrFree(exporter, [&](TDataExporter& e) {
    e.IDataExporter(fNumber, fDocument, fWorld, fExportView, fFileType, target, alternate, useAlternate, s.first,
                    s.last, s.spare, s.firstFieldColumn, s.headers, fMeters);
  });
}

int16_t gExportFramesAvailable = 0;

void TExportFramesCommand::CheckAvailable() {
  // Raises the same code DoIt uses for a view that keeps no range, and does so while the flag is
  // 0, its starting value.
  if (!gExportFramesAvailable) RaiseFailure(kExportImpossibleErr, 0);
}
