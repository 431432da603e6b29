// The value transfer of the object dialogs: items filled from the edited objects, each by the
// rule of its value kind, and a user's change of an item turned into one property-change
// command for the objects.
#include <new>

#include "app/application.h"
#include "app/property_commands.h"
#include "dialogs/dialog_window.h"
#include "dialogs/popups.h"
#include "dialogs/value_edit_fields.h"
#include "toolbox/failure.h"
#include "world/equation.h"
#include "world/link.h"

namespace {

// The targets of the window (those of its class filter when `filtered`), as links.
template <class F>
void ForEachTarget(TObjectDialogWindow* window, int16_t filtered, F&& f) {
  // EachTarget takes a plain function and a void pointer, so the callable travels by address and
  // only has to live for the length of this call. Targets that are not links are dropped here,
  // which is why the callbacks below use the link without checking it.
  window->EachTarget(
      [](NonAbstractObject* o, void* p) {
        if (o && skMember(o, TLink::kClassId)) (*static_cast<F*>(p))(static_cast<TLink*>(o));
      },
      filtered, &f);
}

// The item's filter flag: whether it reads and writes only the targets of the class filter.
int16_t FilterOf(TDialogItem* item) {
  // Each kind is matched with the one item class that holds its flag. Action and radio items fall
  // to the default, so they reach the targets without the class filter.
  switch (item->fValueKind) {
    case kKindBoolean: return skMember(item, TCheck::kClassId) ? static_cast<TCheck*>(item)->fCheckFlag : 0;
    case kKindText: case kKindShort: case kKindValue: case kKindReal:
      return skMember(item, TMEditText::kClassId) ? static_cast<TMEditText*>(item)->fPropertyParam : 0;
    case kKindMenuCommand: case kKindPopup: case kKindColour:
      return skMember(item, TPopupItem::kClassId) ? static_cast<TPopupItem*>(item)->fItemFlag : 0;
    default: return 0;
  }
}

// Limits set before an object is asked for a value and its range. A getter that leaves them alone
// therefore yields the same wide range that a value field starts from.
constexpr Extended kPresetLower = -3.4e38L;
constexpr Extended kPresetUpper = Extended(3.4e38f);

}  // namespace

void TObjectDialogWindow::RefreshItems() {
  if (!fTargets || !fNative) return;
  // The items' own updates never travel back to the objects.
  ControlChange change;
  // A failure in one item abandons the whole refresh: the items are released and the window
  // hidden, so a half-filled dialog is not left on screen.
  OnFailure([&] {
    struct Context {
      TObjectDialogWindow* window;
      // Zero until the window has been shown, so the first filling asks the items for no redraw.
      int16_t redraw;
    } context{this, int16_t(!fNotShownYet)};
    fNative->EachItem([](TDialogItem* item, void* p) {
      auto* c = static_cast<Context*>(p);
      c->window->TransferObjectToItems(item, c->redraw);
    }, &context);
  }, [&](const Failure&) {
    fNative->ReleaseItems();
    if (fNative->fHwnd) plat::ShowWindow(fNative->fHwnd, plat::SW_HIDE);
  });
}

// Merges the values of the targets into one item. Targets without the property answer false and
// are passed over; the item is enabled as soon as one answering target enables it, so a mixed
// selection can still be edited.
void TObjectDialogWindow::TransferObjectToItems(TDialogItem* item, int16_t redraw) {
  if (!item) return;
  ControlChange change;
  const FourCharCode code = item->fCode;
  const int16_t filtered = FilterOf(item);
  switch (item->fValueKind) {
    case kKindAction: {
      // An inactive code, or one equal to fIdCopy or fCancelResult, leaves the item as it stands
      // instead of dimming it for want of a target that knows it.
      if (!IsCodeActive(code) || int32_t(code) == fIdCopy || int32_t(code) == fCancelResult) return;
      bool any = false;
      ForEachTarget(this, 0, [&](TLink* t) {
        // One target that knows the action is enough; later ones are still visited but no longer
        // asked.
        if (!any) any = t->GetSpecialProperty(code) != 0;
      });
      item->Enable(any, 0);
      item->SetDimmed(!any, redraw);
      return;
    }
    case kKindBoolean:
    case kKindRadio: {
      // Here 3 means that no target has answered yet and 2 that the answers differ. Targets
      // answering 1, 1, 0 take the value from 3 to 1, keep it at 1, then turn it to 2, where a
      // further 0 or 1 leaves it.
      int16_t value = 3, enabled = 0;
      const bool radio = item->fValueKind == kKindRadio;
      ForEachTarget(this, radio ? 0 : filtered, [&](TLink* t) {
        // The enabled flag starts at 1, so a getter that does not touch it counts as enabling the
        // item.
        int16_t v = 0, e = 1;
        if (!(radio ? t->GetRadioProperty(code, &v, &e) : t->GetBooleanProperty(code, &v, &e))) return;
        if (value == 3) value = v;
        else if (v != value) value = 2;
        enabled = int16_t(enabled || e);
      });
      // With no answer the item is shown off, and disabled because enabled is still 0.
      if (value == 3) value = 0;
      item->SetState(value, enabled, redraw);
      return;
    }
    case kKindText:
    case kKindShort:
    case kKindValue:
    case kKindReal: {
      if (!skMember(item, TMEditText::kClassId)) return;
      auto* field = static_cast<TMEditText*>(item);
      // What the user is typing stays until the field is left (and its text taken or refused):
      // a refresh that comes meanwhile, however late, leaves that field as it is.
      if (field->BeingTyped()) return;
      // BeginValues must come before the first target's value and ShowValue after the last.
      // ShowValue runs even when no target answered, and is then given enabled as 0.
      field->BeginValues();
      int16_t enabled = 0;
      ForEachTarget(this, filtered, [&](TLink* t) {
        int16_t e = 1;
        Extended lower = kPresetLower, upper = kPresetUpper, number = 0;
        UnitCode unit = kUndefinedUnit;
        switch (item->fValueKind) {
          case kKindText: {
            PString text;
            if (!t->GetStringProperty(code, &text, &e)) return;
            field->AddValue(text);
            break;
          }
          case kKindShort: {
            int16_t v = 0;
            if (!skMember(item, TMNumberText::kClassId) || !t->GetShortProperty(code, &v, &e)) return;
            static_cast<TMNumberText*>(item)->SetNumber(int32_t(v));
            break;
          }
          case kKindValue: {
            TEquation* value = t->GetValueProperty(code, &lower, &upper, &unit, &e);
            if (!value || !skMember(item, TSVEdit::kClassId)) return;
            // The equation is handed on by reference and not freed here. The limits and unit go
            // with it, so the field can narrow its range target by target.
            static_cast<TSVEdit*>(item)->SetValueObject(*value, lower, upper, unit);
            break;
          }
          default: {
            // Only the real kind gets here, since the outer case admits four kinds and the other
            // three have their own branches.
            if (!skMember(item, TSKREdit::kClassId) || !t->GetRealProperty(code, &number, &lower, &upper, &unit, &e)) return;
            static_cast<TSKREdit*>(item)->SetRealValue(number, lower, upper, unit);
            break;
          }
        }
        enabled = int16_t(enabled || e);
      });
      field->ShowValue(enabled, redraw);
      return;
    }
    case kKindMenuCommand:
    case kKindPopup:
    case kKindColour: {
      if (!skMember(item, TPopupItem::kClassId)) return;
      auto* popup = static_cast<TPopupItem*>(item);
      // The marks are cleared before the walk, then each answering target passes its value, and
      // UpdatePopup closes the round with the merged enabled state.
      popup->ClearMarks();
      int16_t enabled = 0;
      ForEachTarget(this, filtered, [&](TLink* t) {
        int16_t e = 1;
        if (item->fValueKind == kKindMenuCommand) {
          // No object has a menu-command property: the plain-short read answers false.
          return;
        }
        if (item->fValueKind == kKindPopup) {
          int16_t v = 0;
          if (!t->GetPopupProperty(code, &v, &e)) return;
          popup->SetPopupValue(v);
        } else {
          SKColor colour;
          if (!skMember(item, TRGBPopup::kClassId) || !t->GetColorProperty(code, &colour, &e)) return;
          static_cast<TRGBPopup*>(item)->SetColorValue(colour);
        }
        enabled = int16_t(enabled || e);
      });
      popup->UpdatePopup(enabled, redraw);
      return;
    }
    default: return;
  }
}

namespace {

// Allocates without throwing and lets FailIfNull report a shortage, so running out of memory takes
// the same failure path as other toolbox errors.
template <class T>
T* MakeCommand() {
  T* command = new (std::nothrow) T();
  FailIfNull(command);
  return command;
}

}  // namespace

// Turns the user's change of an item into a command. Each case first asks the item for its value
// and returns if there is none to take, so no command is made for an unchanged item;
// PostChangeCommand then adds the targets and sends it.
void TObjectDialogWindow::TransferItemToObject(TDialogItem* item) {
  if (!item || !item->fEnabled || !skMember(item, TDialogItem::kClassId)) return;
  const FourCharCode code = item->fCode;
  // A context that is not a link is passed to the commands as null.
  TLink* world = fContext && skMember(fContext, TLink::kClassId) ? static_cast<TLink*>(fContext) : nullptr;
  const int16_t number = fDialogId;
  TCommand* command = nullptr;
  int16_t filtered = 0;
  // Each command is made, then initialised; a failure of the initialisation frees it.
  auto init = [&](TCommand* made, auto&& initialise) {
    command = made;
    OnFailure([&] { initialise(); }, [&](const Failure&) { made->Free(); });
  };
  int16_t flag = 0;
  switch (item->fValueKind) {
    case kKindAction: {
      if (!IsCodeActive(code)) return;
      auto* c = MakeCommand<TDoPropertyCommand>();
      init(c, [&] { c->IPropertyCommand(number, world, 0, code); });
      break;
    }
    case kKindBoolean: {
      if (!item->GetChangedFlag(&flag)) return;
      filtered = skMember(item, TCheck::kClassId) ? static_cast<TCheck*>(item)->fCheckFlag : 0;
      auto* c = MakeCommand<TSetBooleanCommand>();
      init(c, [&] { c->ISetBooleanCommand(number, world, 0, code, flag); });
      break;
    }
    case kKindRadio: {
      // Only the button that was switched on makes a command; the one that went off is ignored, so
      // a choice within a group is a single change. The command carries the code alone, without a
      // value.
      if (!item->GetChangedFlag(&flag) || flag != 1) return;
      auto* c = MakeCommand<TSelectRadioCommand>();
      init(c, [&] { c->IPropertyCommand(number, world, 0, code); });
      break;
    }
    case kKindText: {
      PString text;
      if (!skMember(item, TMEditText::kClassId) || !static_cast<TMEditText*>(item)->GetChangedText(&text)) return;
      filtered = FilterOf(item);
      auto* c = MakeCommand<TSetStringCommand>();
      init(c, [&] { c->ISetStringCommand(number, world, 0, code, text); });
      break;
    }
    case kKindShort: {
      int32_t n = 0;
      if (!skMember(item, TMNumberText::kClassId) || !static_cast<TMNumberText*>(item)->GetNumberValue(&n)) return;
      // The number is clamped to -32767..32767 before it is narrowed, so 40000 becomes 32767
      // instead of wrapping, and -32768 becomes -32767.
      const int16_t value = int16_t(n > 32767 ? 32767 : n < -32767 ? -32767 : n);
      filtered = FilterOf(item);
      auto* c = MakeCommand<TSetShortCommand>();
      init(c, [&] { c->ISetShortCommand(number, world, 0, code, value); });
      break;
    }
    case kKindValue: {
      TEquation* value = nullptr;
      if (!skMember(item, TSVEdit::kClassId) || !static_cast<TSVEdit*>(item)->GetValueObject(&value) || !value) return;
      filtered = FilterOf(item);
      auto* c = MakeCommand<TSetValueObjectCommand>();
      init(c, [&] { c->ISetValueObjectCommand(number, world, 0, code, *value); });
      break;
    }
    case kKindReal: {
      Extended value = 0;
      if (!skMember(item, TSKREdit::kClassId) || !static_cast<TSKREdit*>(item)->GetRealValue(&value)) return;
      filtered = FilterOf(item);
      auto* c = MakeCommand<TSetRealCommand>();
      init(c, [&] { c->ISetRealCommand(number, world, 0, code, value); });
      break;
    }
    case kKindMenuCommand: {
      int16_t value = 0;
      if (!skMember(item, TPopupItem::kClassId) || !static_cast<TPopupItem*>(item)->GetCommandValue(&value)) return;
      filtered = FilterOf(item);
      auto* c = MakeCommand<TSetPlainShortCommand>();
      // This command is given the value but no property code, unlike the others here.
      init(c, [&] { c->ISetPlainShortCommand(number, world, 0, value); });
      break;
    }
    case kKindPopup: {
      int16_t value = 0;
      if (!skMember(item, TPopupItem::kClassId) || !static_cast<TPopupItem*>(item)->GetPopupValue(&value)) return;
      filtered = FilterOf(item);
      auto* c = MakeCommand<TSetPopupCommand>();
      init(c, [&] { c->ISetPopupCommand(number, world, 0, code, value); });
      break;
    }
    case kKindColour: {
      SKColor colour;
      if (!skMember(item, TRGBPopup::kClassId) || !static_cast<TRGBPopup*>(item)->GetColorValue(&colour)) return;
      filtered = FilterOf(item);
      auto* c = MakeCommand<TSetColorCommand>();
      init(c, [&] { c->ISetColorCommand(number, world, 0, code, colour); });
      break;
    }
    default: return;
  }
  // The filter flag is the one used when the item was filled, so the change goes to the same set
  // of targets the value was read from.
  PostChangeCommand(command, filtered);
}

// Takes over the command: it is either freed here or handed to the application. A change that
// arrives once the dialog has been cancelled is dropped.
void TObjectDialogWindow::PostChangeCommand(TCommand* command, int16_t filtered) {
  if (!command) return;
  if (fResultChosen && int32_t(fResult) == fCancelResult) {
    command->Free();
    return;
  }
  // The cast is unchecked, so only commands derived from TTargetListCommand may be passed in.
  auto* list = static_cast<TTargetListCommand*>(command);
  OnFailure([&] { ForEachTarget(this, filtered, [&](TLink* t) { list->AddTarget(t); }); },
            [&](const Failure&) { command->Free(); });
  RequestRefresh(0);
  if (!gApplication) {
    command->Free();
    return;
  }
  // With a result already chosen, or gCommitAtOnce set, the change is carried out and committed
  // before this returns; otherwise it is queued for the application to perform later.
  if (gCommitAtOnce || fResultChosen) {
    gApplication->PerformCommand(command);
    gApplication->CommitLastCommand();
  } else {
    gApplication->PostCommand(command);
  }
}
