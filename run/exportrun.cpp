/*
 * Walks a range of frames through TRunCmd and calls WriteFrame for the frames reached.
 * IExportRunCommand sets up a synchronous run that first goes to the first frame. When that leg
 * ends, FinishAndStop points the same run at the last frame, and UpdateMainView writes as frames
 * arrive. DoIt brackets the walk with BeginExport and EndExport, while a cancelled walk goes
 * through FinishAfterAbort.
 */
#include "run/exportrun.h"

#include <cstdlib>

#include "core/command.h"
#include "run/runworld.h"
#include "toolbox/resources.h"

void TExportRunCommand::IExportRunCommand(int16_t number, TDocument* document, TRunWorld* world,
                                          TEventHandler* view, FourCharCode fileType, const ExportTarget& target,
                                          const ExportTarget& alternate, int16_t useAlternate, int16_t first,
                                          int16_t last) {
  fTarget = target;
  fAlternate = alternate;
  fFileType = fileType;
  fUseAltTarget = useAlternate;
  fFirstFrame = first;
  fLastFrame2 = last;
  // A range of one frame counts as forward: first 5 and last 5 give 1.
  fForward = last >= first ? 1 : 0;
  fAnyWritten = fLastWritten = 0;
  fToFile = 1;
  fShowProgress = 1;
  fLineBufferSize = 0;
  fReserved = 0;
  fAtFirstAlready = 0;
  // Go to the first frame first, stopping any other run of the world.
  IRunCmd(number, document, nullptr, nullptr, world, first, 1, 1);
  if (view == nullptr || document == nullptr || world == nullptr) RaiseFailure(kMemFullErr, 0);
  fSynchronous = 1;
  fFreesOnCompletion = 1;
  fExportView = view;
  fAtFirstAlready = world->GetCurrentFrame() == first ? 1 : 0;
}

const ExportTarget& TExportRunCommand::GetTargetFile() const { return fUseAltTarget ? fAlternate : fTarget; }

int32_t TExportRunCommand::FramesRemaining() { return std::abs(fLastFrame2 - fCurrentExportFrame); }

// Both ends count, in either direction: 10 to 4 gives 6 + 1 = 7 frames.
int32_t TExportRunCommand::FrameCount() { return std::abs(fLastFrame2 - fFirstFrame) + 1; }

void TExportRunCommand::EstimateSize(int32_t* total, int32_t* reserved, int32_t* lineBuffer) {
  *total = *reserved = *lineBuffer = 0;
}

void TExportRunCommand::PrepareTarget() { (void)GetTargetFile(); }

void TExportRunCommand::BeginExport() {
  // This check also runs when nothing goes to a file; preparing the target and checking the disk
  // do not.
  CheckBeforeExport();
  if (!fToFile) return;
  PrepareTarget();
  int32_t total = 0, reserved = 0, lineBuffer = 0;
  EstimateSize(&total, &reserved, &lineBuffer);
  fLineBufferSize = lineBuffer;
  if (int16_t code = CheckDiskSpace(total, reserved, lineBuffer)) RaiseFailure(code, 0);
}

void TExportRunCommand::DoIt() {
  BeginExport();
  TRunCmd::DoIt();
  EndExport();
}

void TExportRunCommand::UpdateMainView() {
  TRunCmd::UpdateMainView();
  if (IsStopped()) return;
  const int16_t current = fWorld->GetCurrentFrame();
  // Frames passed on the way to the first frame are not part of the range.
  if (fGoTo && current != fFirstFrame) return;
  fCurrentExportFrame = current;
  // The bound depends on the direction: walking from 10 to 4, frame 4 is written and frame 3 is
  // not.
  if ((fForward && current <= fLastFrame2) || (!fForward && current >= fLastFrame2)) WriteFrame();
}

// Ends the leg to the first frame by moving the stop frame to the last one and returning, so the
// run goes on. Once the stop frame equals the last frame, the base class stops the run.
void TExportRunCommand::FinishAndStop() {
  if (fAtFirstAlready) {
    // The world stood at the first frame already: no frame change reports it.
    fCurrentExportFrame = fWorld->GetCurrentFrame();
    WriteFrame();
    // Cleared so that the call at the end of the range does not write this frame again.
    fAtFirstAlready = 0;
  }
  if (fStopFrame != fLastFrame2) {
    fStopFrame = fLastFrame2;
    fGoTo = 0;
    return;
  }
  TRunCmd::FinishAndStop();
}

void TExportRunCommand::Cancel() {
  TRunCmd::Stop();
  if (fToFile && fAnyWritten)
    if (int16_t code = FinishAfterAbort()) RaiseFailure(code, 0);
}

bool TExportRunCommand::ShowsProgress() {
  if (!fShowProgress || gProgressIndicator == nullptr) return false;
  // An indicator this command already owns is not begun a second time.
  return gProgressIndicator->fOwner == this ||
         gProgressIndicator->BeginCounted(this, fFirstFrame, FrameCount(), fForward != 0);
}

void TExportRunCommand::ReportProgress() {
  // Counts the current frame as done: from 10 down to 4, frame 8 gives 2 + 1 = 3 of 7.
  const int32_t done = (fForward ? fCurrentExportFrame - fFirstFrame : fFirstFrame - fCurrentExportFrame) + 1;
  fFraction = FrameCount() > 0 ? static_cast<Extended>(done) / FrameCount() : 0;
  if (fShowProgress && gProgressIndicator)
    gProgressIndicator->UpdateCounted(this, FramesRemaining(), fCurrentExportFrame, done);
}

PString TExportRunCommand::ProgressTitle() {
  PString title;
  skGetIndString(title, kRunTitleList, kExportTitleEntry);
  return title;
}
