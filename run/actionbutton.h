// Action buttons: gadgets drawn as rounded buttons whose press performs a menu command (Run,
// Stop, Run or Stop, Close, or one of the menu actions), and open-document buttons, which
// open another world document, closing their own first when asked. A document's button runs
// only the commands of the action list and opens only world documents. Documents keep them in
// records 5241 (size, action, face colour) and 5244 (the document to open).
#pragma once

#include <vector>

#include "app/app_commands.h"
#include "core/command.h"
#include "dialogs/action_list_dialog.h"

#include "run/runcmd.h"
#include "world/gadget.h"
#include "world/world_commands.h"

class TDocument;

constexpr int16_t kActionButtonRecord = 5241;
constexpr int16_t kOpenButtonRecord = 5244;

// Actions (command numbers) a button names.
constexpr int16_t kActionOpen = cOpen;
constexpr int16_t kActionClose = cClose;
constexpr int16_t kActionRun = kRunCommand;
constexpr int16_t kActionStop = kStopCommand;
constexpr int16_t kActionRunOrStop = kRunOrStopCommand;
// The warning shown when a button's document cannot be opened: caption and format ("%s").
constexpr int16_t kOpenFailedCaption = 20335;
constexpr int16_t kOpenFailedText = 20336;

// The stored form of an action in record 5241 and back.
int16_t EncodeAction(int16_t command);
int16_t DecodeAction(int16_t stored);

// Whether a document's button may perform the action: an entry of the action list or a menu
// action.
bool IsListedAction(int16_t action);

class TActionButton : public TGadget, public RunDragTarget {
 public:
  SK_CLASS(461, TGadget)
  // The record of the size, then the gadget's.
  void GetShapeTag(TagRoutine routine, void* data) override {
    routine(kActionButtonRecord, data);
    TGadget::GetShapeTag(routine, data);
  }
  void Initialize() override;
  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  int16_t GetStringProperty(FourCharCode code, PString* value, int16_t* enabled) override;
  void SetStringProperty(FourCharCode code, const PString& value) override;
  int16_t GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled) override;
  void SetColorProperty(FourCharCode code, const SKColor& color) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void EndRead(TTagReader* reader) override;
  void SetShowName(int16_t on) override;
  void ConstrainSize(SKPoint* size) override;
  bool AddsToRegion() override { return true; }
  void DrawGadget(const SKRect& rect, uint8_t mode) override;
  // A shown, enabled button's face is pressed directly: it leaves the gadget area for the hit area.
  void ReshapeRegions(SKRegion* hit, SKRegion* text, SKRegion* gadget, int16_t tool) override;

  // Tracks a press: phase 0 press, 1 drag, 2 release. Answers whether to redraw.
  virtual bool TrackMouse(int16_t phase, SKPoint anchor, SKPoint previous, SKPoint next, bool moved);
  virtual bool GadgetHit(SKPoint point);
  // A press carried by a running run command is tracked as any press; it changes no world.
  bool DragChangesWorld(SKPoint) override { return false; }
  bool TrackDrag(int16_t phase, SKPoint anchor, SKPoint previous, SKPoint point, bool moved) override {
    return TrackMouse(phase, anchor, previous, point, moved);
  }
  virtual void SetActionKind(int16_t action);
  virtual void SetLabel(const PString& text, bool refit);
  // Performs the action as the menu command of its number, posted to the current target; the
  // world's main view then draws at once. A disabled button performs nothing.
  virtual void DoAction();
  // At every menu set-up of the world: the button follows its command's enabled state and,
  // for Run or Stop, the world's run state.
  void MenuSetupHook() override;
  virtual bool UpdateActionName();
  bool IsEnabled() const { return fEnabled != 0 && fListed != 0; }
  // The face shows the object's name when the show-name flag is set and the name is not
  // empty, else the label: a fresh open-document button, named by nobody yet, shows its label.
  bool ShowsName() const { return fShowName != 0 && !fName.empty(); }
  SKRect GetFaceRect();
  bool FaceIntersects(const SKRect& rect);

  int16_t fEnabled = 0;
  int16_t fAction = 0;
  PString fLabel;
  int16_t fPressed = 0;
  SKColor fColor;
  int16_t fJustPlaced = 0;
  SKPoint fFixedSize = 0;
  // The action is one of the action list: a stored action outside it reads as disabled.
  int16_t fListed = 1;
  // The action DoAction last performed (0 for none).
  int16_t fPerformed = 0;

 protected:
  // The document the button's world belongs to, or null.
  TDocument* ButtonDocument();
  // Posts the menu command of the action (or of its twin number) to the current target.
  void PostAction(int16_t action);
};

class TOpenActionButton : public TActionButton {
 public:
  SK_CLASS(462, TActionButton)
  void Initialize() override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  bool UpdateActionName() override { return false; }
  // Closes the own document first when asked, then opens the button's document.
  void DoAction() override;
  void SetDocumentSpec(int16_t volume, FourCharCode type, int16_t extra, const PString& name);

  int16_t fDocVolume = 0;
  FourCharCode fDocType = 0;
  int16_t fDocExtra = 0;
  PString fDocName;
  int16_t fCloseFirst = 1;

 private:
  void RebuildLabel();
};

// Opens the document a button names; when that fails, a warning names the file and the user is
// asked for another document to open.
class TOpenDocumentCommand : public TCommand {
 public:
  SK_CLASS(594, TCommand)
  virtual void IOpenDocumentCommand(int16_t volume, FourCharCode type, int16_t extra, const PString& name,
                                    const PString& ownerPath);
  void DoIt() override;

  int16_t fVolume = 0;
  FourCharCode fType = 0;
  int16_t fExtra = 0;
  PString fName;
  // The folder a relative name is resolved against: the owning document's path.
  PString fOwnerPath;
};
TOpenDocumentCommand* NewOpenDocumentCommand();

TActionButton* NewActionButton();
TOpenActionButton* NewOpenActionButton();

// The name of the action; false when 'actn' has none. A menu action is named by its item of
// the menu bar (cut before the shortcut); it answers true, leaving the name as it was when the
// menu has no such item.
bool GetActionName(PString* name, int16_t action);

// Where an open-document button's document lies: the name resolved against the folder of the
// owning document (when it is relative). Answers 0 when that file is a world document;
// otherwise the file-not-found code, with the full path in `full` for the warning.
// `type` (when given) answers the file type of the document's form.
int16_t ResolveButtonDocument(const PString& ownerPath, const PString& name, PString* full,
                              FourCharCode* type = nullptr);
// The warning for a document that could not be opened: its caption, and its text naming the
// full path.
PString OpenFailedCaption();
PString OpenFailedText(const PString& fullPath);
