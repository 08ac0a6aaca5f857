#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/recovery/recovery.h"
#include "forms/main_window_view.h"
#include "forms/window_job_display.h"

// The recovery a window asks about: the program gives it the engine's ListLeftFiles and
// RecoverLeftFiles, a test its own. Without them the window asks nothing.
struct RecoveryCalls {
    std::function<std::vector<LeftFile>()> listLeftFiles;
    std::function<RecoveryOutcome(RecoveryWay, const std::string& key, RecoveryProgress)>
        recoverLeftFiles;
};

// Files a job left partly done outlive it; at start-up the window offers, once, to finish them
// or give them back with the key they were encoded with, or to leave them for later. The
// recovery runs on the worker as a job does, the button disabled and the bar showing it, and
// ends with a message of what it did.
class LeftFilesQuestion {
  public:
    LeftFilesQuestion(MainWindowView& view, WindowJobDisplay& display);

    // On the window's thread, once it shows. Returns as the recovery's worker starts, if at all.
    void AskAtStartUp(const RecoveryCalls& calls);

  private:
    bool StartRecovery(const RecoveryCalls& calls, RecoveryWay way, const std::string& key);

    MainWindowView& view;
    WindowJobDisplay& display;
};

// The files the question names: the first this many, and how many more.
inline constexpr std::size_t QuestionFilesNamed = 5;

// Those a running job holds are its own.
std::vector<LeftFile> FilesToAskAbout(const std::vector<LeftFile>& listed);
std::string LeftFilesQuestionText(const std::vector<LeftFile>& files);
// The message once the recovery has ended, and its title.
struct RecoveryMessage {
    std::string text;
    const char* title;
};
RecoveryMessage RecoveryOutcomeMessage(RecoveryWay way, const RecoveryOutcome& outcome);
