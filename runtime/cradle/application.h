// The application object the hosted main routine gets: it runs tasks and
// carries the run's status back to the cradle.
#pragma once

#include "qx/kernel.h"

namespace qxcradle {

class Application {
public:
    explicit Application(QxKernel* kernel);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    QxApplication* api() { return &api_; }
    StatusCode runStatus() const { return api_.runStatus; }

private:
    QxApplication api_;

    // Runs the task's routine to its end on the calling thread; its status
    // becomes the run's status. A task without a routine fails the run.
    static StatusCode startTaskThunk(QxApplication* application, const TaskDesc* task);
};

}  // namespace qxcradle
