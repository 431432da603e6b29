/*
 * Turns recorded meter values into lines of tab-separated text. BeginExport prepares a temporary
 * file, if one is wanted, and a text writer; WriteFrame adds one line per frame; EndExport passes
 * on what the writer still holds and puts the file in the target's place. The states fFileOpen and
 * fWriteFailed decide what the destructor does with an export that stopped early: keep its lines
 * or delete the temporary file. The block form runs the same steps without a file, so its text
 * gathers in the writer until EndExport detaches it. ExportData wraps that form in a single call.
 */
#include "run/dataexport.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "app/document.h"
#include "run/run_history.h"
#include "run/output.h"
#include "run/runworld.h"
#include "toolbox/dynarray.h"

namespace {

ExportClock gExportClock = nullptr;

ExportClockTime SystemClock() {
  // The C library counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes
  // year 2024, month 1.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

constexpr FourCharCode kTextType = MakeFourCharCode("TEXT");
constexpr FourCharCode kTextCreator = MakeFourCharCode("ttxt");

// List positions start at 1, and a null list gives an empty vector. The cast is unchecked: it
// relies on IDataExporter having admitted only TOutput members to the list.
std::vector<TOutput*> MetersOf(TObjectList* list) {
  std::vector<TOutput*> out;
  for (int32_t i = 1; list && i <= ListGetSize(list); ++i) out.push_back(static_cast<TOutput*>(ListAt(i, list)));
  return out;
}

}  // namespace

void SetExportClock(ExportClock clock) { gExportClock = clock; }
ExportClockTime ExportClockNow() { return gExportClock ? gExportClock() : SystemClock(); }

// ---------------------------------------------------------------- the writers

TExportTextWriter* NewExportTextWriter() { return new (std::nothrow) TExportTextWriter; }

TTextBufferWriter::~TTextBufferWriter() {
  // A detached block belongs to whoever took it, so only an owned one is freed. The file is merely
  // forgotten here; closing it is the exporter's task.
  if (fOwnsBuffer && fBuffer) FreeHandle(fBuffer);
  fFile = -1;
}

void TTextBufferWriter::IWriter(int32_t size, FileRef file) {
  fBuffer = AllocHandle(static_cast<uint32_t>(size < 0 ? 0 : size));
  FailIfNull(fBuffer);
  fOwnsBuffer = 1;
  fUsed = 0;
  fGrowBy = 16;
  fFile = file;
}

void TTextBufferWriter::WriteBytes(int32_t count, const void* data) {
  if (count <= 0) return;
  // The sum is taken in 64 bits so that it cannot overflow in the comparison. A full block of 100
  // bytes grows to 116 for 3 more bytes and to 140 for 40, which spares a resize for every short
  // string.
  if (static_cast<int64_t>(GetHandleSize(fBuffer)) < static_cast<int64_t>(fUsed) + count)
    SetHandleSizeOrFail(fBuffer, static_cast<uint32_t>(fUsed + (count > fGrowBy ? count : fGrowBy)));
  std::memcpy(static_cast<uint8_t*>(fBuffer->data) + fUsed, data, static_cast<size_t>(count));
  fUsed += count;
}

void TTextBufferWriter::WriteString(const PString& s) {
  if (!s.empty()) WriteBytes(s.length(), s.c_str());
}

void TTextBufferWriter::WriteTabs(int16_t n) {
  if (n <= 0) return;
  if (n > 255) n = 255;
  WriteString(PString(std::string(static_cast<size_t>(n), '\t')));
}

void TTextBufferWriter::EndLine() { WriteString(PString("\r\n")); }

// Having no file, no block or a block already given away counts as success. The text is dropped
// even when the write fails, so a later call does not repeat it; the block keeps its size for the
// next line.
int16_t TTextBufferWriter::Flush() {
  if (!fOwnsBuffer || fFile == -1 || fBuffer == nullptr) return 0;
  int32_t count = fUsed;
  int16_t code = count > 0 ? WriteFileBytes(fFile, &count, fBuffer->data) : 0;
  fUsed = 0;
  return code;
}

Handle TTextBufferWriter::DetachBuffer() {
  Handle block = fBuffer;
  // After this the block's size is the text's length, which FlushAndRelease relies on. Ownership
  // is given up only afterwards, so if the resize fails the destructor still frees the block.
  if (block) SetHandleSizeOrFail(block, static_cast<uint32_t>(fUsed));
  fOwnsBuffer = 0;
  fBuffer = nullptr;
  return block;
}

void TExportTextWriter::IExportTextWriter(FileRef file, int32_t size, const PString& title) {
  fTitle = title;
  IWriter(size, file);
}

void TExportTextWriter::WriteFileHeader() {
  WriteString(PString("Data From: "));
  WriteString(fTitle);
  EndLine();
  const ExportClockTime t = ExportClockNow();
  // The date is year, day of the month and month, in that order.
  char text[64];
  // Single digits are padded with a blank except in minutes and seconds: 9:07:03 on 5 March 2024
  // gives "at:  9:07:03 2024/ 5/ 3".
  std::snprintf(text, sizeof text, "at: %2d:%02d:%02d %2d/%2d/%2d", t.hour, t.minute, t.second, t.year, t.day,
                t.month);
  WriteString(PString(text));
  EndLine();
}

// ---------------------------------------------------------------- the file form

TDataExporter* NewDataExporter() { return new (std::nothrow) TDataExporter; }

TDataExporter::~TDataExporter() {
  // An export that ended early keeps every line written so far, unless writing failed.
  if (fFileOpen) CloseAndCommit();
  delete fWriter;
  fWriter = nullptr;
  if (fMeters) {
    ListDeleteAll(fMeters);
    fMeters->Free();
    fMeters = nullptr;
  }
}

void TDataExporter::IDataExporter(int16_t number, TDocument* document, TRunWorld* world, TEventHandler* view,
                                  FourCharCode fileType, const ExportTarget& target, const ExportTarget& alternate,
                                  int16_t useAlternate, int16_t first, int16_t last, int16_t spare,
                                  int16_t firstFieldColumn, int16_t headers, TObjectList* meters) {
  // The file and writer fields are reset before anything below can fail, so the destructor finds
  // nothing to close or delete after a failed set-up.
  fSpare = spare;
  fFirstFieldColumn = firstFieldColumn;
  fHeaders = headers;
  fMeters = nullptr;
  fFile = -1;
  fFileOpen = 0;
  fWriter = nullptr;
  IExportRunCommand(number, document, world, view, fileType, target, alternate, useAlternate, first, last);
  if (meters == nullptr) RaiseFailure(kMemFullErr, 0);
  if (ListGetSize(meters) == 0) RaiseFailure(0, 0);
  // The exporter keeps a list of its own because the caller may empty the one passed in, as
  // ExportData does.
  fMeters = NewList();
  FailIfNull(fMeters);
  for (int32_t i = 1; i <= ListGetSize(meters); ++i) {
    auto* o = ListAt(i, meters);
    // Null entries, other kinds of object and meters without an exported field are left out here,
    // so later steps can count on at least one column per meter.
    if (o && o->IsMember(TOutput::kClassId) && static_cast<TOutput*>(o)->ExportedFieldCount(fFirstFieldColumn) >= 1)
      ListInsertLast(o, fMeters);
  }
  if (ListGetSize(fMeters) == 0) RaiseFailure(0, 0);
  fCreator = kTextCreator;
}

void TDataExporter::CheckBeforeExport() {
  if (IsMemoryLow()) RaiseFailure(kMemFullErr, 0);
}

void TDataExporter::EstimateSize(int32_t* total, int32_t* reserved, int32_t* lineBuffer) {
  int32_t n = 0;
  for (TOutput* m : MetersOf(fMeters)) n += m->ExportedFieldCount(fFirstFieldColumn);
  // Eight characters per field plus the tabs between them: 3 fields give 8 * 3 + 2 = 26. With
  // headers and 100 frames the total is 52 + 2600 = 2652. Longer texts do no harm, since
  // WriteBytes enlarges the block.
  const int32_t line = 8 * n + (n - 1);
  const int32_t header = fHeaders ? 2 * line : 0;
  *total = header + FrameCount() * line;
  *reserved = 0;
  *lineBuffer = line + 1024;
}

// The name is derived from the target at each call, so creation and commit agree only while the
// target stays the same. For "data.txt" it is "data.txt.part".
PString TDataExporter::TemporaryPath() const {
  PString path = GetTargetFile().name;
  // Beside the target, so that the rename never crosses file systems.
  std::string text(path.view());
  text += ".part";
  // A path too long to take the suffix cannot be written beside.
  if (text.size() > kPStrMax) RaiseFailure(kNoSuchFileErr, 0);
  return PString(std::string_view(text));
}

void TDataExporter::CreateTargetFile(int16_t create) {
  fFile = -1;
  if (create) {
    const PString temporary = TemporaryPath();
    FileRef ref = -1;
    int16_t code = CreateFileByName(temporary, 0, &ref);
    if (code != 0) {
      // A failed creation may still have handed back an open file, so it is closed before the name
      // is deleted.
      if (ref != -1) skCloseFile(ref, 0);
      DeleteFileByName(temporary);
      fFile = -1;
      fFileOpen = 0;
      RaiseFailure(code, 0);
    }
    fFile = ref;
  }
  // Set last, so that a failed creation leaves nothing for the destructor to commit. With 'create'
  // 0 the export counts as open although fFile stays -1.
  fFileOpen = 1;
}

void TDataExporter::BeginExport() {
  TExportRunCommand::BeginExport();
  if (fToFile) CreateTargetFile(1);
  fWriter = NewExportTextWriter();
  FailIfNull(fWriter);
  PString title;
  if (fDocument) title = static_cast<TDocument*>(fDocument)->GetTitle();
  // Without a document, or with an untitled one, the header names the target file instead.
  if (title.empty()) title = GetTargetFile().name;
  fWriter->IExportTextWriter(fFile, fLineBufferSize, title);
  if (fHeaders) {
    fWriter->WriteFileHeader();
    WriteColumnHeaders();
    if (fToFile && fFileOpen) {
      if (int16_t code = fWriter->Flush()) {
        // Must be set before the failure is raised: CloseAndCommit then deletes the temporary file
        // instead of replacing the target with it.
        fWriteFailed = 1;
        RaiseFailure(code, 0);
      }
    }
  }
  (void)TExportRunCommand::ShowsProgress();
}

void TDataExporter::WriteColumnHeaders() {
  const std::vector<TOutput*> meters = MetersOf(fMeters);
  const size_t n = meters.size();
  for (size_t i = 0; i < n; ++i) {
    fWriter->WriteString(meters[i]->fName);
    // Each name is followed by as many tabs as its meter has columns, so the next name stands over
    // its own first column. Meter A with 2 fields and B with 1 give A, two tabs, B.
    if (i + 1 < n) fWriter->WriteTabs(meters[i]->ExportedFieldCount(fFirstFieldColumn));
  }
  fWriter->EndLine();
  struct Context {
    TExportTextWriter* writer;
    int16_t remaining;  // columns still to come on the line
  } context{fWriter, 0};
  // The total over all meters lets the callback tell the last label of the line, which takes no
  // tab. With 3 columns, tabs follow while 2 and 1 remain, and none at 0.
  for (TOutput* m : meters) context.remaining = static_cast<int16_t>(context.remaining + m->ExportedFieldCount(fFirstFieldColumn));
  for (TOutput* m : meters)
    m->ForEachExportedField(
        fFirstFieldColumn,
        [](TMeterField* field, int16_t, void* p) {
          auto* c = static_cast<Context*>(p);
          c->writer->WriteString(field->fLabel);
          if (--c->remaining > 0) c->writer->WriteTabs(1);
        },
        &context);
  fWriter->EndLine();
}

void TDataExporter::WriteFrame() {
  ReportProgress();
  const std::vector<TOutput*> meters = MetersOf(fMeters);
  // Remembered so that an unfinished line can be taken back; this works because nothing reaches
  // the file before the flush below.
  const int32_t lineStart = fWriter->fUsed;
  struct Context {
    TExportTextWriter* writer;
    bool wrote;
  } context{fWriter, false};
  for (size_t i = 0; i < meters.size(); ++i) {
    // Reset for each meter, so the callback puts tabs only between fields of one meter; the tab
    // between two meters is added after the call. Past the loop the flag tells whether the last
    // meter wrote, and that decides whether the line is kept.
    context.wrote = false;
    meters[i]->ExportFrame(
        fCurrentExportFrame, fFirstFieldColumn,
        [](TMeterField*, const PString& text, int16_t, void* p) {
          auto* c = static_cast<Context*>(p);
          if (c->wrote) c->writer->WriteTabs(1);
          c->wrote = true;
          c->writer->WriteString(text);
        },
        &context);
    if (i + 1 < meters.size() && context.wrote) fWriter->WriteTabs(1);
  }
  if (!context.wrote) {
    // A frame the history does not hold writes no line, not even a part of one.
    fWriter->fUsed = lineStart;
    fLastWritten = 0;
    return;
  }
  fWriter->EndLine();
  fAnyWritten = 1;
  // Flushing line by line is what lets an export that ends early keep its finished lines.
  if (fToFile && fFileOpen) {
    if (int16_t code = fWriter->Flush()) {
      fWriteFailed = 1;
      RaiseFailure(code, 0);
    }
  }
  fLastWritten = 1;
}

// Releases the writer whether or not the write succeeds, so a second call finds none and answers
// 0. After a normal WriteFrame the block is already empty and nothing is written.
int16_t TDataExporter::FlushAndRelease() {
  if (!fFileOpen || fWriter == nullptr || fFile == -1) return 0;
  Handle block = fWriter->DetachBuffer();
  delete fWriter;
  fWriter = nullptr;
  if (block == nullptr) return 0;
  int32_t count = static_cast<int32_t>(GetHandleSize(block));
  int16_t code = count > 0 ? WriteFileBytes(fFile, &count, block->data) : 0;
  FreeHandle(block);
  if (code != 0) fWriteFailed = 1;
  return code;
}

int16_t TDataExporter::CloseAndCommit() {
  if (!fFileOpen) return 0;
  if (fFile != -1) skCloseFile(fFile, 0);
  fFile = -1;
  // Cleared before the rename, so the destructor does not commit a second time.
  fFileOpen = 0;
  if (!fToFile) return 0;
  const PString temporary = TemporaryPath();
  if (fWriteFailed) {
    DeleteFileByName(temporary);
    // Answers 0 because the failed write has already reported its own code.
    return 0;
  }
  int16_t code = RenameFileByName(temporary, GetTargetFile().name);
  if (code != 0) DeleteFileByName(temporary);
  return code;
}

int16_t TDataExporter::FinishAfterAbort() {
  int16_t code = FlushAndRelease();
  // The file is still marked open at this point; the destructor closes it and, as fWriteFailed is
  // set, deletes it.
  if (code != 0) return code;
  return CloseAndCommit();
}

void TDataExporter::EndExport() {
  if (int16_t code = FlushAndRelease()) RaiseFailure(code, 0);
  if (int16_t code = CloseAndCommit()) RaiseFailure(code, 0);
}

// ---------------------------------------------------------------- the block form

THandleDataExporter* NewHandleDataExporter() { return new (std::nothrow) THandleDataExporter; }

THandleDataExporter::~THandleDataExporter() {
  if (fResult) FreeHandle(fResult);
}

void THandleDataExporter::IHandleDataExporter(int16_t number, TDocument* document, TRunWorld* world,
                                              TEventHandler* view, int16_t first, int16_t last, int16_t spare,
                                              int16_t firstFieldColumn, int16_t headers, TObjectList* meters) {
  fResult = nullptr;
  ExportTarget target;
  target.type = MakeFourCharCode("    ");
  IDataExporter(number, document, world, view, kTextType, target, ExportTarget{}, 0, first, last, spare,
                firstFieldColumn, headers, meters);
  // With this 0, BeginExport creates no file and WriteFrame does not flush, so the lines pile up
  // in the writer's block.
  fToFile = 0;
  fShowProgress = 0;
}

void THandleDataExporter::EndExport() {
  // Replaces the file form's ending altogether: the block becomes the result instead of being
  // written and freed.
  fResult = fWriter ? fWriter->DetachBuffer() : nullptr;
  delete fWriter;
  fWriter = nullptr;
}

Handle THandleDataExporter::ExportToHandle() {
  BeginExport();
  const int16_t step = fForward ? 1 : -1;
  for (int32_t frame = fFirstFrame;; frame += step) {
    fCurrentExportFrame = static_cast<int16_t>(frame);
    WriteFrame();
    // Tested after writing, so the last frame is included in either direction: 3 to 5 writes 3, 4,
    // 5, and backward 5 to 3 writes 5, 4, 3. The last frame must lie in the direction of the step,
    // or the loop would not meet it.
    if (frame == fLastFrame2) break;
  }
  EndExport();
  Handle result = fResult;
  // The caller owns the block from here; clearing the field keeps the destructor from freeing it.
  fResult = nullptr;
  return result;
}

Handle ExportData(int16_t number, TObjectList* objects, TDocument* document, TRunWorld* world,
                  TEventHandler* view, int16_t spare, int16_t firstFieldColumn, int16_t headers) {
  if (world == nullptr || objects == nullptr || view == nullptr) return nullptr;
  TObjectList* candidates = NewList();
  FailIfNull(candidates);
  Handle result = nullptr;
  OnFailure(
      [&] {
        for (int32_t i = 1; i <= ListGetSize(objects); ++i) {
          auto* o = ListAt(i, objects);
          // The same test as in IDataExporter, made beforehand so that a selection without columns
          // answers null instead of raising a failure.
          if (o && o->IsMember(TOutput::kClassId) && static_cast<TOutput*>(o)->ExportedFieldCount(firstFieldColumn) >= 1)
            ListInsertLast(o, candidates);
        }
        THistory* history = world->History();
        if (ListGetSize(candidates) == 0 || history == nullptr) return;
        const int16_t first = history->WrappedFrames(), last = history->LastFrame();
        if (last < first) return;
        THandleDataExporter* exporter = NewHandleDataExporter();
        FailIfNull(exporter);
        // The exporter is freed on both paths, by the handler on failure and by the call after it
        // on success. The outer OnFailure treats the candidate list likewise.
        OnFailure(
            [&] {
              exporter->IHandleDataExporter(number, document, world, view, first, last, spare, firstFieldColumn,
                                            headers, candidates);
              result = exporter->ExportToHandle();
            },
            [&](const Failure&) { exporter->Free(); });
        exporter->Free();
      },
      [&](const Failure&) {
        ListDeleteAll(candidates);
        candidates->Free();
      });
  ListDeleteAll(candidates);
  candidates->Free();
  return result;
}
