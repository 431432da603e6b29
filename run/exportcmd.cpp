#include "run/exportcmd.h"

#include <new>
#include <string>

#include "app/application.h"
#include "app/document.h"
#include "run/dataexport.h"
#include "run/runworld.h"
#include "toolbox/files.h"

namespace {
ExportFileDialog gExportFileDialog = nullptr;
constexpr FourCharCode kTextType = MakeFourCharCode("TEXT");
// Refusing the file of an open document: the file is busy.
constexpr int16_t kFileBusyErr = -47;

bool IsOpenDocumentFile(const PString& path) {
  if (gApplication == nullptr || gApplication->fDocuments == nullptr) return false;
  for (int32_t i = 1; i <= ListGetSize(gApplication->fDocuments); ++i) {
    auto* document = static_cast<TDocument*>(ListAt(i, gApplication->fDocuments));
    if (document && !document->fFileName.empty() && PStrEqual(document->fFileName, path)) return true;
  }
  return false;
}
}  // namespace

bool ParseExportFrame(const PString& text, int16_t* frame) {
  std::string_view t = text.view();
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty() || t.size() > 5) return false;
  int32_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 32766) return false;
  *frame = static_cast<int16_t>(value);
  return true;
}

void SetExportFileDialog(ExportFileDialog dialog) { gExportFileDialog = dialog; }

TExportDataCommand* NewExportDataCommand() { return new (std::nothrow) TExportDataCommand; }
TExportFramesCommand* NewExportFramesCommand() { return new (std::nothrow) TExportFramesCommand; }

void TFileExportCommand::IFileExportCommand(int16_t number, TDocument* document, TEventHandler* view,
                                            TRunWorld* world, FourCharCode fileType) {
  fExportView = nullptr;
  fWorld = nullptr;
  fFileType = fileType;
  InitCommand(this, number, document, nullptr, nullptr);
  if (view == nullptr || document == nullptr || world == nullptr) RaiseFailure(kMemFullErr, 0);
  fExportView = view;
  fWorld = world;
}

void TFileExportCommand::DoIt() {
  CheckAvailable();
  auto* keeper = dynamic_cast<ExportRangeKeeper*>(fExportView);
  // Without the dialog (or a view that keeps the range) the export cannot be made.
  if (gExportFileDialog == nullptr || keeper == nullptr) RaiseFailure(kExportImpossibleErr, 0);
  PString path("*.*");
  if (!gExportFileDialog(fWorld, keeper, &path)) RaiseFailure(0, 0);  // cancelled: silent
  // The export replaces the target only when it ends, so nothing is deleted here; the file
  // of an open document is never a target.
  if (IsOpenDocumentFile(path)) RaiseFailure(kFileBusyErr, 0);
  AfterFileChosen();
  ExportTarget target;
  target.type = fFileType;
  target.name = path;
  TExportRunCommand* run = MakeExportRunCommand(target, ExportTarget{}, 0);
  if (run == nullptr) return;
  OnFailure([&] { FailIfNull(gApplication); gApplication->PostCommand(run); }, [&](const Failure&) { run->Free(); });
}

void TExportDataCommand::IExportDataCommand(int16_t number, TDocument* document, TEventHandler* view,
                                            TRunWorld* world, TObjectList* meters) {
  IFileExportCommand(number, document, view, world, kTextType);
  if (meters == nullptr) RaiseFailure(kMemFullErr, 0);
  fMeters = meters;
}

void TExportDataCommand::AfterFileChosen() { fFileType = kTextType; }

TExportRunCommand* TExportDataCommand::MakeExportRunCommand(const ExportTarget& target,
                                                            const ExportTarget& alternate, int16_t useAlternate) {
  ExportSettings s = dynamic_cast<ExportRangeKeeper*>(fExportView)->GetExportRange();
  TDataExporter* exporter = NewDataExporter();
  FailIfNull(exporter);
  return InitializeOrFree(exporter, [&](TDataExporter& e) {
    e.IDataExporter(fNumber, fDocument, fWorld, fExportView, fFileType, target, alternate, useAlternate, s.first,
                    s.last, s.spare, s.firstFieldColumn, s.headers, fMeters);
  });
}

void TExportFramesCommand::CheckAvailable() { RaiseFailure(kExportImpossibleErr, 0); }
