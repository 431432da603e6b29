// The document kept in a file: the save dialog's prompt and proposed name by command (save,
// save as, save a copy, and the export commands that ask a document for a file name), a
// chosen name tested without touching an existing file, and the clash with another open
// document refused.
#pragma once

#include "app/document.h"
#include "toolbox/filedialog.h"

extern PString gDefaultExtension;  // ".KVM": appended to the title of an untitled text document

class TFileDocument : public TDocument {
 public:
  SK_CLASS(534, TDocument)
  ~TFileDocument() override;

  TDynamicArray* fDialogItems = nullptr;  // items a document adds to its dialog (4-byte elements)
  int16_t fItemCount = 0;

  void IFileDocument(FourCharCode fileType, FourCharCode creator, bool keepData, bool usesData);
  void RequestFileName(int16_t command, bool makingCopy, PString& name, int16_t& dirRef) override;

  virtual void GetFileTypeList(Handle block, int16_t command) { (void)block, (void)command; }
  virtual int32_t GetDialogIds(int16_t command) { (void)command; return 0; }
  virtual int32_t GetItemRange(int16_t command) { (void)command; return 0; }
  virtual void GetSaveDialogTexts(int16_t command, PString& prompt, PString& name, int16_t& kind);
  virtual void GetCommandDialogTexts(int16_t command, PString& prompt, PString& name);
  // Whether the save dialog of the command shows the recorded-frames check box.
  virtual bool OffersHistoryChoice(int16_t command) { (void)command; return false; }
  virtual void RequestFileNameForCommand(int16_t command, bool makingCopy, PString& name, int16_t& dirRef);
};

// The open document whose title is the name, or null.
TDocument* FindDocumentByName(const PString& name);
