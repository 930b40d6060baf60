// The provisioning report: who provisioned which instruments of a line from which file, and how
// each ended, with the settings not kept; a PDF beside the commissioning folders.
#pragma once

#include <string>

#include "commissioning_report.h"
#include "provision.h"

// The document in lang (0 English, 1 Traditional Chinese): a report handle, or negative with the
// reason in GetReportLastErrorText().
int Provision_report_document(const Provision_run& run, const Report_people& people, int lang);
// Writes "Commissioning/<date>_COM<n>_provisioning_<HHMMSS>.pdf" (a number after it when taken):
// 1 with the path, 0 with the reason.
int Provision_report_write(const Provision_run& run, const Report_people& people, std::string* path,
                           std::string* reason);
