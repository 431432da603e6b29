#include "toolbox/filedialog.h"

#include "platform/cp1252.h"
#include "platform/filedialog.h"
#include "toolbox/files.h"
#include "toolbox/services.h"

void RunFileDialog(const PString& prompt, PString& name, FileDialogReply* reply, FileDialogKind kind) {
  plat::FileDialogRequest request;
  request.owner = MainWindowHandle();
  request.title = std::string(prompt.view());
  request.name = std::string(name.view());
  request.save = kind != FileDialogKind::kOpen;
  request.historyBox = kind == FileDialogKind::kSaveWithHistory;
  request.history = gSaveHistoryOption != 0;
  plat::FileDialogAnswer answer = plat::RunFileDialog(request);
  if (!answer.ok) {
    if (Services().clearQuitFlag) Services().clearQuitFlag();
    reply->good = 0;
    return;
  }
  if (request.historyBox) gSaveHistoryOption = answer.history ? 1 : 0;
  bool lossless = true;
  std::string bytes = plat::ToCp1252(answer.path, &lossless);
  if (!lossless || bytes.size() > 255) RaiseFailure(kFileNotFoundErr, 0);
  name = PString(bytes);
  reply->good = 1;
  reply->name = name;
  reply->fileType = GetFileTypeCode(name);
}
