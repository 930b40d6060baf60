// The commissioning report: the instrument, the link, who commissioned it where, as found and
// as left side by side, the verification, the calibration state and the last ten minutes of the
// trend; written as a PDF into the connection's commissioning folder, or printed.
#pragma once

#include <string>

// Menu bar IDs of the File menu's report items, after the parameter-file items.
enum Commissioning_report_menu_ids { MENU_COMMISSIONING_REPORT = 53, MENU_PRINT_REPORT = 54 };
// The report window: "../ui/Report.uir", panel 1.
constexpr const char* kReportPanelFile = "../ui/Report.uir";
enum Report_panel_ids {
  REPORT_INSTRUMENT = 2,
  REPORT_SITE = 3,
  REPORT_TAG = 4,
  REPORT_TECHNICIAN = 5,
  REPORT_ACTION = 6,
  REPORT_CANCEL = 7,
};

// Who commissioned the instrument where: asked for each report, remembered for the next one.
struct Report_people {
  std::string site;
  std::string tag;
  std::string technician;
};
// The user's own file that keeps them: "<user config folder>/report.ini".
std::string Report_people_file(void);
// What the last report used (empty fields when none, or the file cannot be read).
Report_people Report_people_recall(void);
// 1, or 0 with the reason.
int Report_people_remember(const Report_people& people, std::string* reason);

// Parts every report of this program shares, for the reports of rooms above (provisioning).
// The site, tag and technician fields (the tag left out when withTag is 0).
void Report_add_people(int report, const Report_people& people, int lang, int withTag);
// The table of settings read back otherwise than written: address, setting, written, instrument
// holds, each row marked.
void Report_add_not_kept(int report, int lang, const int written[], const int held[]);
// Makes folder (relative, each part when missing) and claims "<folder>/<stem>.pdf" by an exclusive
// create, "<stem>_2.pdf" ... when taken: 1 with the path, 0 with the reason.
int Report_claim_file(const std::string& folder, const std::string& stem, std::string* path, std::string* reason);
// Opens a written report in the desktop's viewer; when it cannot, says why and where the file is,
// under title.
void Report_open_in_viewer(const std::string& path, const char* title);

// The document in the language (0 English, 1 Traditional Chinese): a report handle, or negative
// with the reason in GetReportLastErrorText().
int Commissioning_report_document(const Report_people& people, int lang);
// Writes the PDF into the commissioning folder of the connection ("Commissioning/" before one)
// under a name not taken yet: 1 with the path, 0 with the reason.
int Commissioning_report_write(const Report_people& people, std::string* path, std::string* reason);

void Commissioning_report_F(int menuBar, int menuItem, void* callbackData, int panel);
void Print_report_F(int menuBar, int menuItem, void* callbackData, int panel);
int Report_Panel_F(int panel, int event, void* callbackData, int eventData1, int eventData2);
int Report_Action_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Report_Cancel_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The report window, 0 when it is not open.
int Report_panel(void);

// Puts the captions of the two menu items in the language.
void Report_menu_Trans(int lang);
