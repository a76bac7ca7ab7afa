// The console's editor from scripted keyboard bytes: the slide and its
// toggle, keys acting once per press, editing, the Enter echo, paging.
#include "console_fixture.h"

namespace {

typedef std::vector<std::string> Texts;

TEST_F(ConsoleTest, ToggleSlidesInAndOutAndEscapeHidesWithoutStopping)
{
    con_SetRect(&console, 0, 0, 640, 40);
    Toggle();
    EXPECT_EQ(console.open, 1);
    EXPECT_EQ(console.speed, 16.0f);
    EXPECT_EQ(console.height, 16.0f); // the second frame moved it
    Frame(0);
    Frame(0);
    EXPECT_EQ(console.height, 40.0f); // stops at the rectangle
    EXPECT_EQ(console.speed, 16.0f);
    Toggle();
    EXPECT_EQ(console.speed, -16.0f);
    for (int i = 0; i < 4; i++)
        Frame(0);
    EXPECT_EQ(console.height, 0.0f);
    EXPECT_EQ(console.open, 0);
    EXPECT_EQ(console.speed, 0.0f);

    // Escape during the slide: hidden at once, the slide goes on; the next
    // toggle reverses it and a second one opens the console again.
    Toggle();
    Type(1);
    EXPECT_EQ(console.open, 0);
    EXPECT_EQ(console.speed, 16.0f);
    Toggle();
    EXPECT_EQ(console.speed, -16.0f);
    EXPECT_EQ(console.open, 0);
    for (int i = 0; i < 4; i++)
        Frame(0);
    EXPECT_EQ(console.speed, 0.0f);
    Toggle();
    EXPECT_EQ(console.open, 1);
    // Keys typed while hidden do nothing.
    Type(1);
    Type(30, 'a');
    EXPECT_STREQ(console.input, "");
}

TEST_F(ConsoleTest, AHeldKeyActsOnceAndAgainAfterARelease)
{
    Toggle();
    Frame(30, 'a');
    Frame(30, 'a');
    Frame(30, 'a');
    EXPECT_STREQ(console.input, "a");
    Frame(0);
    Frame(30, 'a');
    EXPECT_STREQ(console.input, "aa");
    Frame(48, 'b'); // a second key while the first is held
    EXPECT_STREQ(console.input, "aab");
    Frame(42, 0); // shift alone types nothing
    EXPECT_STREQ(console.input, "aab");
}

TEST_F(ConsoleTest, EditingBlanksAndBackspace)
{
    Toggle();
    Type(30, 'a');
    Type(57, ' ');
    Type(57, ' ');
    Type(48, 'b');
    EXPECT_STREQ(console.input, "a  b");
    EXPECT_EQ(console.blankCount, 2);
    Type(14, 8);
    Type(211);
    EXPECT_STREQ(console.input, "a ");
    EXPECT_EQ(console.blankCount, 1);
    Type(14, 8);
    Type(14, 8);
    Type(14, 8); // nothing left to remove
    EXPECT_STREQ(console.input, "");
    EXPECT_EQ(console.blankCount, 0);
    Type(41, '`'); // the toggle key's own scan code types nothing
    EXPECT_STREQ(console.input, "");
}

TEST_F(ConsoleTest, InputStopsBelowItsLimit)
{
    Toggle();
    for (int i = 0; i < 600; i++)
        Type(i % 2 ? 30 : 48, i % 2 ? 'a' : 'b');
    EXPECT_EQ(strlen(console.input), (size_t)CONSOLE_INPUT_LIMIT);
    Type(57, ' ');
    EXPECT_EQ(strlen(console.input), (size_t)CONSOLE_INPUT_LIMIT);
    EXPECT_EQ(console.blankCount, 0);
    Type(28, 13);
    std::string typed;
    for (int i = 0; i < CONSOLE_INPUT_LIMIT; i++)
        typed += i % 2 ? 'a' : 'b';
    EXPECT_EQ(std::string(console.lastLine->text), ("$>" + typed).substr(0, 511)); // a line holds 511
    EXPECT_STREQ(console.input, "");
}

TEST_F(ConsoleTest, EnterEchoesThePlainInputAndRunsIt)
{
    Toggle();
    con_FreeLines(&console);
    for (char ch : std::string("%s%n/"))
        Type(ch == '/' ? 53 : 30, (u8)ch);
    Type(28, 13);
    EXPECT_EQ(Lines(), (Texts{"$>%s%n/"}));
    for (char ch : std::string("/cvarlist"))
        Type(ch == '/' ? 53 : (u8)(ch - 'a' + 2), (u8)ch); // distinct scan codes per letter run
    Type(28, 13);
    EXPECT_EQ(Lines(), (Texts{"$>%s%n/", "$>/cvarlist", "0 var(s) found"}));
    Type(57, ' ');
    Type(57 - 1, 0); // a key without a character between the two blanks
    Type(57, ' ');
    Type(28, 13);
    EXPECT_EQ(console.lastLine->text, std::string("$>  "));
    EXPECT_EQ(console.blankCount, 0);
}

TEST_F(ConsoleTest, ViewKeysAndPagingStopAtTheEnds)
{
    con_SetRect(&console, 0, 0, 640, 40); // 5 lines of 8 pixels per page
    EXPECT_EQ(console.linesPerPage, 5);
    con_FreeLines(&console);
    con_Printf(&console, "1");
    con_Printf(&console, "2");
    con_Printf(&console, "3");
    Toggle();
    Type(201);
    EXPECT_STREQ(console.viewLine->text, "1");
    Type(200);
    EXPECT_STREQ(console.viewLine->text, "1");
    Type(208);
    EXPECT_STREQ(console.viewLine->text, "2");
    Type(209);
    EXPECT_STREQ(console.viewLine->text, "3");
    Type(208);
    EXPECT_STREQ(console.viewLine->text, "3");
    Type(199);
    EXPECT_STREQ(console.viewLine->text, "1");
    Type(207);
    EXPECT_STREQ(console.viewLine->text, "3");
    for (int i = 4; i <= 12; i++)
        con_Printf(&console, "%d", i);
    Type(201);
    EXPECT_STREQ(console.viewLine->text, "7");
    Type(201);
    EXPECT_STREQ(console.viewLine->text, "2");
    Type(200);
    Type(200);
    EXPECT_STREQ(console.viewLine->text, "1");
    Type(209);
    EXPECT_STREQ(console.viewLine->text, "6");
    con_Printf(&console, "new");
    EXPECT_STREQ(console.viewLine->text, "new"); // a print shows the newest line
}

} // namespace
