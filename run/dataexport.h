// The export of what meters recorded, as plain text: one line per frame, the exported fields'
// value texts side by side separated by TAB, every line ended by CR LF, optionally after a
// four-line header (source, time and date, meter names, column labels). TDataExporter writes
// the frames an export walk reaches into a file; THandleDataExporter writes every recorded
// frame into a memory block (the clipboard's text form of copied meters).
#pragma once

#include <cstdint>

#include "run/exportrun.h"
#include "toolbox/files.h"
#include "toolbox/blocks.h"
#include "toolbox/object.h"

class TDynamicArray;
class TObjectList;
class TOutput;

// The wall-clock time the header names. Tests set a clock of their own.
struct ExportClockTime {
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
using ExportClock = ExportClockTime (*)();
// Null restores the system clock (local time).
void SetExportClock(ExportClock clock);
ExportClockTime ExportClockNow();

// Collects text in a relocatable block and hands it to a file or to its caller.
class TTextBufferWriter : public NonAbstractObject {
 public:
  SK_CLASS(580, NonAbstractObject)
  ~TTextBufferWriter() override;
  virtual void IWriter(int32_t size, FileRef file);
  virtual void WriteFileHeader() {}
  virtual void EndLine();
  virtual void WriteTabs(int16_t n);
  virtual void WriteString(const PString& s);
  virtual void WriteBytes(int32_t count, const void* data);
  // The block, shrunk to the text; the writer no longer owns it.
  virtual Handle DetachBuffer();
  // Writes the collected text to the file and empties the block; the file's code.
  virtual int16_t Flush();
  virtual void SetFile(FileRef file) { fFile = file; }

  Handle fBuffer = nullptr;
  int16_t fOwnsBuffer = 0;
  int32_t fUsed = 0;
  int32_t fGrowBy = 16;
  FileRef fFile = -1;
};

class TExportTextWriter : public TTextBufferWriter {
 public:
  SK_CLASS(581, TTextBufferWriter)
  virtual void IExportTextWriter(FileRef file, int32_t size, const PString& title);
  // "Data From: " and the title; "at: ", the time and the date, from the clock once.
  void WriteFileHeader() override;

  PString fTitle;
};

class TDataExporter : public TExportRunCommand {
 public:
  SK_CLASS(582, TExportRunCommand)
  ~TDataExporter() override;
  PString CommandLabel() override { return PString("Exporting data ..."); }
  void BeginExport() override;
  void CheckBeforeExport() override;
  void WriteFrame() override;
  void EndExport() override;
  void EstimateSize(int32_t* total, int32_t* reserved, int32_t* lineBuffer) override;
  int16_t CheckDiskSpace(int32_t, int32_t, int32_t) override { return 0; }
  int16_t FinishAfterAbort() override;

  // The meters of the list (in list order) that contribute a column; silent failure (0) when
  // there is none, -108 for no list.
  virtual void IDataExporter(int16_t number, TDocument* document, TRunWorld* world, TEventHandler* view,
                             FourCharCode fileType, const ExportTarget& target, const ExportTarget& alternate,
                             int16_t useAlternate, int16_t first, int16_t last, int16_t spare,
                             int16_t firstFieldColumn, int16_t headers, TObjectList* meters);
  virtual void CreateTargetFile(int16_t create);
  virtual void WriteColumnHeaders();
  virtual int16_t FlushAndRelease();

  // The file is written beside the target under this name and takes the target's place only
  // when the export ends.
  PString TemporaryPath() const;

  int16_t fSpare = 0;
  int16_t fFirstFieldColumn = 0;
  int16_t fHeaders = 0;
  TObjectList* fMeters = nullptr;
  FileRef fFile = -1;
  int16_t fFileOpen = 0;
  TExportTextWriter* fWriter = nullptr;
  // A write to the file failed: the old target stays as it was.
  int16_t fWriteFailed = 0;

 protected:
  // Closes the file and puts it in the target's place (or, after a failed write, removes it).
  int16_t CloseAndCommit();
};

class THandleDataExporter : public TDataExporter {
 public:
  SK_CLASS(583, TDataExporter)
  ~THandleDataExporter() override;
  void EndExport() override;
  virtual void IHandleDataExporter(int16_t number, TDocument* document, TRunWorld* world, TEventHandler* view,
                                   int16_t first, int16_t last, int16_t spare, int16_t firstFieldColumn,
                                   int16_t headers, TObjectList* meters);
  // Writes frames first..last from the history; the block then belongs to the caller.
  virtual Handle ExportToHandle();

  Handle fResult = nullptr;
};

TDataExporter* NewDataExporter();
THandleDataExporter* NewHandleDataExporter();
TExportTextWriter* NewExportTextWriter();

// The text of every recorded frame for the meters among the objects, or null when there is
// nothing to export. The options are those the world's main view keeps for exports.
Handle ExportData(int16_t number, TObjectList* objects, TDocument* document, TRunWorld* world,
                  TEventHandler* view, int16_t spare, int16_t firstFieldColumn, int16_t headers);
