// Rings and list boxes: selection by value or position, and a sensible selection after edits.
#include "ui_fixture.h"

namespace uitest {
namespace {

// Fixture: each test starts from the main panel, whose list box is empty and whose ring is already
// filled.
class UiLists : public UiTest {
 protected:
  void SetUp() override
  {
    UiTest::SetUp();
    loadMain();
  }

  // The list box holding A0..A4 (values 10..14) with A2 selected.
  void fill()
  {
    // Index -1 appends, so item i lands at position i with value 10 + i, from A0 = 10 to A4 = 14.
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(InsertListItem(panel, LIST, -1, ("A" + std::to_string(i)).c_str(), 10 + i), UIE_OK);
    }
    // The first insert into the empty list already selected A0, so the selection is moved to A2
    // explicitly.
    ASSERT_EQ(SetCtrlIndex(panel, LIST, 2), UIE_OK);
  }

  std::string selectedLabel()
  {
    int index = 0;
    GetCtrlIndex(panel, LIST, &index);
    if (index < 0) return "<none>";
    char label[256];
    GetLabelFromIndex(panel, LIST, index, label);
    return label;
  }

  // Joins every label with single spaces, giving "" for an empty list, the form used in the cases'
  // labels column.
  std::string labels()
  {
    int count = 0;
    GetNumListItems(panel, LIST, &count);
    std::string all;
    for (int i = 0; i < count; ++i) {
      char label[256];
      GetLabelFromIndex(panel, LIST, i, label);
      all += std::string(all.empty() ? "" : " ") + label;
    }
    return all;
  }
};

TEST_F(UiLists, RingIsSetAndReadByItemValue)
{
  // SetCtrlVal on a ring picks the item by its value, not its position: value 5 belongs to the
  // item at position 2.
  ASSERT_EQ(SetCtrlVal(panel, RING, 5), UIE_OK);
  int index = -1;
  GetCtrlIndex(panel, RING, &index);
  EXPECT_EQ(index, 2);

  // A value the ring does not offer leaves the selection alone and says why.
  EXPECT_EQ(SetCtrlVal(panel, RING, 3), UIE_BAD_VALUE);
  EXPECT_NE(std::string(GetUILastErrorText()).find("has no item with value 3"), std::string::npos);
  GetCtrlIndex(panel, RING, &index);
  EXPECT_EQ(index, 2);
  int value = 0;
  GetCtrlVal(panel, RING, &value);
  EXPECT_EQ(value, 5);

  // Going the other way, position 1 holds value 2.
  ASSERT_EQ(SetCtrlIndex(panel, RING, 1), UIE_OK);
  GetCtrlVal(panel, RING, &value);
  EXPECT_EQ(value, 2);
  // The ring has three items, at positions 0 to 2, so both 3 and -1 are refused and the selection
  // stays at 1.
  EXPECT_EQ(SetCtrlIndex(panel, RING, 3), UIE_BAD_VALUE);
  EXPECT_EQ(SetCtrlIndex(panel, RING, -1), UIE_BAD_VALUE);
  GetCtrlIndex(panel, RING, &index);
  EXPECT_EQ(index, 1);
}

TEST_F(UiLists, EmptyListHasNoSelectionAndNoValue)
{
  // index starts at 0, so the -1 can only come from the call.
  int index = 0;
  ASSERT_EQ(GetCtrlIndex(panel, LIST, &index), UIE_OK);
  EXPECT_EQ(index, -1);
  int value = 0;
  // With nothing selected there is no value to read, and even position 0 cannot be deleted.
  EXPECT_EQ(GetCtrlVal(panel, LIST, &value), UIE_BAD_VALUE);
  EXPECT_EQ(DeleteListItem(panel, LIST, 0, 1), UIE_BAD_VALUE);
  // The first item into an empty list becomes the selection.
  ASSERT_EQ(InsertListItem(panel, LIST, 0, "COM3 Prolific", 3), UIE_OK);
  GetCtrlIndex(panel, LIST, &index);
  EXPECT_EQ(index, 0);
  GetCtrlVal(panel, LIST, &value);
  EXPECT_EQ(value, 3);
}

TEST_F(UiLists, EditsKeepASensibleSelection)
{
  struct Case {
    const char* what;
    bool insert;
    int index;
    int count;  // delete count, or the inserted value
    int status;
    const char* labels;
    const char* selected;
  };
  // Worked examples: deleting 3 items from position 1 removes A1 to A3, so the selection moves to
  // the first survivor after the run, A4. Deleting 10 from position 2 stops after A4, and with no
  // successor left the selection falls back to A1. A count of -1 means to the end. Inserting
  // shifts positions, but the selection follows A2.
  const Case cases[] = {
      {"delete the selected: its successor", false, 2, 1, UIE_OK, "A0 A1 A3 A4", "A3"},
      {"delete before the selected", false, 0, 2, UIE_OK, "A2 A3 A4", "A2"},
      {"delete after the selected", false, 3, 1, UIE_OK, "A0 A1 A2 A4", "A2"},
      {"delete a run over the selected", false, 1, 3, UIE_OK, "A0 A4", "A4"},
      {"delete to the end over the selected", false, 1, -1, UIE_OK, "A0", "A0"},
      {"over-long count stops at the end", false, 2, 10, UIE_OK, "A0 A1", "A1"},
      {"delete everything", false, 0, -1, UIE_OK, "", "<none>"},
      {"delete outside", false, 5, 1, UIE_BAD_VALUE, "A0 A1 A2 A3 A4", "A2"},
      {"negative count", false, 1, -2, UIE_BAD_VALUE, "A0 A1 A2 A3 A4", "A2"},
      {"insert before the selected", true, 1, 0, UIE_OK, "A0 N A1 A2 A3 A4", "A2"},
      {"insert at the selected", true, 2, 0, UIE_OK, "A0 A1 N A2 A3 A4", "A2"},
      {"insert after the selected", true, 3, 0, UIE_OK, "A0 A1 A2 N A3 A4", "A2"},
      {"append", true, -1, 0, UIE_OK, "A0 A1 A2 A3 A4 N", "A2"},
      {"insert at the end position", true, 5, 0, UIE_OK, "A0 A1 A2 A3 A4 N", "A2"},
      {"insert past the end", true, 6, 0, UIE_BAD_VALUE, "A0 A1 A2 A3 A4", "A2"},
  };
  // Each case starts from a freshly cleared and refilled list, so no case sees another's edits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearListCtrl(panel, LIST);
    fill();
    // Every insert uses label N and value 99, whatever the case's count field holds.
    const int status = c.insert ? InsertListItem(panel, LIST, c.index, "N", 99) : DeleteListItem(panel, LIST, c.index, c.count);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(labels(), c.labels);
    EXPECT_EQ(selectedLabel(), c.selected);
  }
}

TEST_F(UiLists, ItemsReadBackByPositionAndClearEmptiesTheList)
{
  fill();
  int value = 0;
  // Position 4 holds A4 with value 10 + 4 = 14, and position 5 is one past the end.
  ASSERT_EQ(GetValueFromIndex(panel, LIST, 4, &value), UIE_OK);
  EXPECT_EQ(value, 14);
  EXPECT_EQ(GetValueFromIndex(panel, LIST, 5, &value), UIE_BAD_VALUE);
  // 13 is A3's value, so setting by value selects position 3.
  ASSERT_EQ(SetCtrlVal(panel, LIST, 13), UIE_OK);
  EXPECT_EQ(selectedLabel(), "A3");
  ASSERT_EQ(ClearListCtrl(panel, LIST), UIE_OK);
  int count = -1;
  GetNumListItems(panel, LIST, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(selectedLabel(), "<none>");
  // TEXT exists on the panel but is neither a ring nor a list box, so item calls on it fail with
  // UIE_BAD_CONTROL.
  EXPECT_EQ(InsertListItem(panel, TEXT, -1, "x", 1), UIE_BAD_CONTROL);
  EXPECT_NE(std::string(GetUILastErrorText()).find("is not a ring or list box"), std::string::npos);
}

TEST_F(UiLists, UserPicksCommitAndAClickOnTheSelectedItemStillCommits)
{
  fill();
  // The log is cleared so only the events from the three picks below are compared.
  log().calls.clear();
  // The first pick of A4 changes the selection and gives a value change followed by a commit.
  // Picking the same item again gives only a commit, and the third pick names a position that does
  // not exist, so it logs nothing.
  driver.selectIndex(panel, LIST, 4);
  driver.selectIndex(panel, LIST, 4);
  driver.selectIndex(panel, LIST, 9);  // no such item: nothing happens
  const std::vector<Call> expected = {
      {"ctrl", panel, LIST, EVENT_VAL_CHANGED, 0, 0, true, 0.0, false},
      {"ctrl", panel, LIST, EVENT_COMMIT, 0, 0, true, 0.0, false},
      {"ctrl", panel, LIST, EVENT_COMMIT, 0, 0, true, 0.0, false},
  };
  EXPECT_EQ(log().calls, expected);
  EXPECT_EQ(selectedLabel(), "A4");
}

}  // namespace
}  // namespace uitest
