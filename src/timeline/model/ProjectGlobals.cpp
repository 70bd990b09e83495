/*
 * Values given no initial setting here start empty or null, so readers must expect that before
 * publication.
 */
#include "timeline/model/ProjectGlobals.h"

ProcessValue<QString> g_ProjectPath;
ProcessValue<QString> g_TempPath;
ProcessValue<QSizeF> g_exportSize{QSizeF(1280, 720)};
std::atomic<bool> g_isConverting{false};
std::atomic<bool> g_AutoCrop{true};
ProcessValue<double> g_TimeLineRate{1.0};
ProcessValue<std::shared_ptr<RenderController>> g_renderController;
