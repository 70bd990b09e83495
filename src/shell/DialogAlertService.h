// The alert service of the running program: alerts and sheets as message boxes over their
// window. Installed by main() when there is a display; tests keep their own services.
#pragma once

#include "platform/ui/AlertService.h"

class DialogAlertService : public kv::AlertService
{
public:
    int runModal(const kv::AlertRequest &alert, QWidget *parent = nullptr) override;
    void beginSheet(const std::shared_ptr<kv::AlertSheet> &sheet) override;
};
