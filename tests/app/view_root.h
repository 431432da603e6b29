// A view tree's root on a window of its own, standing for a document window and its tree in
// tests that draw views without the frame.
#pragma once

#include "app/view.h"

inline TView* NewRootView(plat::HWND host, int width, int height) {
  auto* root = new TView;
  root->fOwlView = new TOwlView(nullptr, root);
  root->fOwlView->Create(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height), host);
  root->fPort = skNewViewPort(nullptr, root->fOwlView);
  SKLongPoint location{0, 0}, size{width, height};
  InitView(root, nullptr, nullptr, location, size, kSizeKept, kSizeKept);
  return root;
}
