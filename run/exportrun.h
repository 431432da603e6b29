// TExportRunCommand: the run command that walks a range of frames, first to last, forward or
// backward, along the world's run path (computing the frames not yet recorded) and hands every
// frame it reaches to a frame writer exactly once. The data exporter is its only writer.
#pragma once

#include <cstdint>

#include "run/runcmd.h"
#include "toolbox/pstring.h"

// The progress window's title while exporting: entry 9 of string list 1110.
constexpr int16_t kExportTitleEntry = 9;
// An export that cannot be made.
constexpr int16_t kExportImpossibleErr = -25006;

// Where an export goes: a file type and the target's full path.
struct ExportTarget {
  int16_t volume = 0;
  FourCharCode type = 0;
  int16_t flags = 0;
  PString name;
};

class TExportRunCommand : public TRunCmd {
 public:
  SK_CLASS(574, TRunCmd)
  void DoIt() override;
  void UpdateMainView() override;
  void FinishAndStop() override;
  void Cancel() override;
  bool ShowsProgress() override;
  void ReportProgress() override;
  PString ProgressTitle() override;

  virtual void IExportRunCommand(int16_t number, TDocument* document, TRunWorld* world, TEventHandler* view,
                                 FourCharCode fileType, const ExportTarget& target, const ExportTarget& alternate,
                                 int16_t useAlternate, int16_t first, int16_t last);
  virtual void BeginExport();
  virtual void CheckBeforeExport() {}
  virtual void WriteFrame() {}
  virtual void EndExport() {}
  virtual void EstimateSize(int32_t* total, int32_t* reserved, int32_t* lineBuffer);
  virtual void PrepareTarget();
  virtual int16_t CheckDiskSpace(int32_t, int32_t, int32_t) { return 0; }
  virtual int16_t FinishAfterAbort() { return 0; }
  virtual const ExportTarget& GetTargetFile() const;
  virtual int32_t FramesRemaining();
  virtual int32_t FrameCount();
  // The frame the walk stands on.
  int16_t CurrentExportFrame() const { return fCurrentExportFrame; }

  TEventHandler* fExportView = nullptr;
  FourCharCode fCreator = 0;
  FourCharCode fFileType = 0;
  ExportTarget fTarget;
  ExportTarget fAlternate;
  int16_t fUseAltTarget = 0;
  int16_t fFirstFrame = 0;
  int16_t fLastFrame2 = 0;  // the range's last frame (TRunCmd's fLastFrame is the walk's)
  int16_t fForward = 1;
  int16_t fAnyWritten = 0;
  int16_t fLastWritten = 0;
  int16_t fToFile = 1;
  int16_t fShowProgress = 1;
  int32_t fLineBufferSize = 0;
  int32_t fReserved = 0;
  int16_t fAtFirstAlready = 0;
  // Set by the block form, which writes recorded frames without walking.
  int16_t fCurrentExportFrame = -1;
};
