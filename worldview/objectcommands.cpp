/*
 * Applies one menu choice to the objects of a selection list as a single world change. The base
 * class tags the objects in the before-snapshot; the derived DoChange methods set the option or
 * property on each object and then hand over to the base change. CloseSnapshots tells the world
 * once, for the whole list, that values changed. The list is borrowed, so it must stay alive while
 * the command works on it.
 */
#include "worldview/objectcommands.h"

#include <new>

#include "toolbox/dynarray.h"
#include "toolbox/failure.h"
#include "toolbox/menus.h"
#include "world/world.h"

namespace {
template <class Each>
void EachObject(TObjectList* objects, Each&& each) {
  // Positions count from 1; a null list does nothing, and entries that are not a TLink are passed
  // over.
  for (int32_t i = 1; objects && i <= objects->fCount; ++i)
    if (auto* object = dynamic_cast<TLink*>(ListAt(i, objects))) each(object);
}
}  // namespace

void TObjectCommandBase::IObjectCommandBase(int16_t number, TLink* target, TObjectList* objects) {
  fObjects = nullptr;
  IWorldChangeCommand(number, nullptr, target, 0);
  fCausesChange = 1;
  fObjects = objects;
}

void TObjectCommandBase::PrepareChange() {
  // Without undo the before-snapshot still serves the rollback of a failed change.
  if (fBeforeWriter) EachObject(fObjects, [&](TLink* o) { RecordTag(o, -2); });
  TWorldChangeCommand::PrepareChange();
}

void TObjectCommandBase::CloseSnapshots() {
  if (TWorld* world = TargetWorld()) world->ObjectsEdited(0);
  TWorldChangeCommand::CloseSnapshots();
}

void TObjectMenuCommand::IObjectMenuCommand(int16_t number, TLink* target, TObjectList* objects) {
  IObjectCommandBase(number, target, objects);
}

void TObjectMenuCommand::DoChange() {
  // One mark decides for the whole list, so objects that differed are all given the same setting.
  // Only 'f' switches off; the blank set here switches on.
  char mark = ' ';
  GetItemMark(0, fNumber, &mark);
  const int16_t on = mark == 'f' ? 0 : 1;
  EachObject(fObjects, [&](TLink* o) { o->DoObjectCommand(fNumber, on); });
  TObjectCommandBase::DoChange();
}

void TTextStyleCommand::ITextStyleCommand(int16_t number, TLink* target, TObjectList* objects, int16_t value,
                                          FourCharCode code) {
  IObjectCommandBase(number, target, objects);
  fValue = value;
  fPropertyCode = code;
}

void TTextStyleCommand::DoChange() {
  const int16_t n = GetStyleValue();
  EachObject(fObjects, [&](TLink* o) { o->SetPopupProperty(fPropertyCode, n); });
  TObjectCommandBase::DoChange();
}

void TSetTextSizeCommand::ISetTextSizeCommand(int16_t number, TLink* target, TObjectList* objects) {
  // The 1 is not the size: DoChange asks GetStyleValue, which derives it from the command number,
  // so 1612 gives 12.
  ITextStyleCommand(number, target, objects, 1, MakeFourCharCode("sizT"));
}

TObjectMenuCommand* NewObjectMenuCommand(int16_t number, TLink* world, TObjectList* objects) {
  return InitializeOrFree(new (std::nothrow) TObjectMenuCommand,
                          [&](TObjectMenuCommand& c) { c.IObjectMenuCommand(number, world, objects); });
}

TSetTextSizeCommand* NewSetTextSizeCommand(int16_t number, TLink* world, TObjectList* objects) {
  return InitializeOrFree(new (std::nothrow) TSetTextSizeCommand,
                          [&](TSetTextSizeCommand& c) { c.ISetTextSizeCommand(number, world, objects); });
}
