// Builds without Qt have the report documents but cannot draw them.
#include "report.h"
#include "report_model.h"

namespace report {

int RenderPdf(const Document&, const std::string&) {
  SetReportError("this build of KT9M cannot write PDF documents (built without Qt)");
  return REPORT_NOT_AVAILABLE;
}

int RenderPrint(const Document&) {
  SetReportError("this build of KT9M cannot print (built without Qt)");
  return REPORT_NOT_AVAILABLE;
}

}  // namespace report
