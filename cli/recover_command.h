#pragma once

#include <functional>

#include "cli/cli_texts.h"
#include "cli/options.h"
#include "engine/job_plan.h"
#include "engine/record/work_record.h"

// --recover: lists the files jobs left partly done, or finishes them or gives them back with
// the key takeKey puts into a plan (as a job takes it), and returns the exit status.
int RunRecoverCommand(const CliOptions& options, const CliTexts& texts,
                      const std::function<int(JobPlan&)>& takeKey);

// Why a job did not begin, its record refused, and what the user can do about it.
std::string RecordRefusalText(const RecordRefusal& refusal, const CliTexts& texts);
