#pragma once
// The "设置" dialog's "测试连接": the dialog's values and the window's AppId
// and AppSecret into CheckConnection, its report out.
#include "app/settings_values.h"
#include "text/types.h"

namespace tplpush::app {
class MainWindow;
}

namespace tplpush::account {

// An empty relay or API address stands for its default.
Text OnTestConnection(app::MainWindow& w, const app::SettingsValues& values);

}  // namespace tplpush::account
