// The world window's data export (command 1002): the user picks a target file, a range of
// frames and two options, and an export run command walks the range into the file. Command
// 1001 (export of frames) belongs to the same family and refuses (-25006) while its
// availability flag is clear.
#pragma once

#include <cstdint>

#include "core/command.h"
#include "run/exportrun.h"

class TObjectList;
class TRunWorld;

constexpr int16_t kExportDataCommand = 1002;
constexpr int16_t kExportFramesCommand = 1001;
// Whether the export of frames (1001) is available: cleared at start-up, and this program has
// no frame writer that would set it, so 1001 stays greyed and refuses when performed.
extern int16_t gExportFramesAvailable;

// The export range and options that the world's main view keeps between exports.
struct ExportSettings {
  int16_t first = 0;
  int16_t last = 0;
  int16_t spare = 0;
  int16_t firstFieldColumn = 1;
  int16_t headers = 1;
};

// What the main view offers the export commands; the world window's main view implements it.
class ExportRangeKeeper {
 public:
  virtual ~ExportRangeKeeper() = default;
  virtual ExportSettings GetExportRange() = 0;
  virtual void SetExportRange(const ExportSettings& settings) = 0;
};

// A frame number typed into the export dialog: a whole decimal number from 0 to 32766.
bool ParseExportFrame(const PString& text, int16_t* frame);

// The save dialog of an export: the file controls and dialog 999's items (1000 the first
// frame, 1010 the last, check boxes 1001 the first field's column and 1002 the header lines).
// It proposes the whole recorded range (0 to 100 while nothing past frame 0 is recorded) and
// the kept options. Every OK whose frames are whole numbers from 0 to 32766 stores the range
// and options in the keeper; other numbers get the value error and the dialog stays open, as
// it does when the user declines to replace an existing file. Answers the chosen full path;
// false when the user cancelled. A path Windows-1252 cannot hold fails with -35.
bool RunExportFileDialog(TRunWorld* world, ExportRangeKeeper* keeper, PString* path);
constexpr int16_t kExportDialog = 999;
enum : int { kFirstFrameItem = 1000, kLastFrameItem = 1010, kFirstFieldItem = 1001, kHeadersItem = 1002 };

class TFileExportCommand : public TCommand {
 public:
  SK_CLASS(578, TMenuCommand)
  void DoIt() override;
  virtual void IFileExportCommand(int16_t number, TDocument* document, TEventHandler* view, TRunWorld* world,
                                  FourCharCode fileType);
  virtual void CheckAvailable() {}
  virtual void AfterFileChosen() {}
  virtual TExportRunCommand* MakeExportRunCommand(const ExportTarget&, const ExportTarget&, int16_t) {
    return nullptr;
  }

  TEventHandler* fExportView = nullptr;
  TRunWorld* fWorld = nullptr;
  FourCharCode fFileType = 0;
};

class TExportDataCommand : public TFileExportCommand {
 public:
  SK_CLASS(584, TFileExportCommand)
  void AfterFileChosen() override;
  TExportRunCommand* MakeExportRunCommand(const ExportTarget& target, const ExportTarget& alternate,
                                          int16_t useAlternate) override;
  virtual void IExportDataCommand(int16_t number, TDocument* document, TEventHandler* view, TRunWorld* world,
                                  TObjectList* meters);

  TObjectList* fMeters = nullptr;
};

class TExportFramesCommand : public TFileExportCommand {
 public:
  SK_CLASS(579, TFileExportCommand)
  // Fails with -25006 unless gExportFramesAvailable is set.
  void CheckAvailable() override;
};

TExportDataCommand* NewExportDataCommand();
TExportFramesCommand* NewExportFramesCommand();
