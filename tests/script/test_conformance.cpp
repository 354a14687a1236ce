// Every form of every command group compiles to the bytes its handler reads.
// The bytes of each row are written from the handler's layout: the group
// byte, the sub-command, raw bytes where the layout has bytes, and the
// argument encodings (0x80 + k small numbers, 0x00 texts, 0x01 code, pairs
// with their flag byte, lists with 1 before each item and 0 at the end).
#include <map>
#include <set>

#include "script_fixture.h"

namespace {

// Arguments as the compiler encodes them.
#define TA "00 01 61"                    // the text "a"
#define TB "00 01 62"                    // the text "b"
#define RA1 "01 07 04 00 00 00 00 FF"    // A1 read as a reference
#define CA1 "01 07 00 00 00 00 00 FF"    // A1 read as a value
#define P12 "00 81 82"                   // the point (1,2)
#define P34 "00 83 84"                   // the point (3,4)

struct row {
    std::string line, bytes;
};

std::vector<row> rows() {
    std::vector<row> r = {
        // 0 open: sub 0 name, flag, [rectangle]; 1 name; 2 flag [rectangle];
        // 3 name; 4 k; 5; 6 name; 7 name, placement
        {"new sheet \"a\"", "00 00 " TA " 00"},
        {"new sheet \"a\" at (1,2) (3,4)", "00 00 " TA " 01 " P12 " " P34},
        {"new script \"a\"", "00 01 " TA},
        {"new window", "00 02 00"},
        {"new window at (1,2) (3,4)", "00 02 01 " P12 " " P34},
        {"open \"a\"", "00 03 " TA},
        {"open ask", "00 04 00"},
        {"import ask", "00 04 01"},
        {"revert", "00 05"},
        {"import \"a\"", "00 06 " TA},
        {"insert picture \"a\", \"b\"", "00 07 " TA " " TB},
        // 1 save: 0 close, 1 without saving, 2 save, 3 save as, 4 type + name, 5 rename
        {"close", "01 00"},
        {"close discard", "01 01"},
        {"save", "01 02"},
        {"save as", "01 03"},
        {"save into \"a\"", "01 04 00 " TA},
        {"save into text \"a\"", "01 04 01 " TA},
        {"save into sylk \"a\"", "01 04 02 " TA},
        {"save into dif \"a\"", "01 04 03 " TA},
        {"save into wks \"a\"", "01 04 04 " TA},
        {"save into wk1 \"a\"", "01 04 05 " TA},
        {"rename \"a\"", "01 05 " TA},
        // 2 sheet information: 0 u8; 1 u8 slot, text, u8 access; 2 u8; 3 u8;
        // 4 text; 5 number; 6 text; 7 u8
        {"sheet scramble on", "02 00 01"},
        {"sheet scramble off", "02 00 00"},
        {"sheet password 1 \"a\"", "02 01 00 " TA " 00"},
        {"sheet password 2 \"a\" readonly", "02 01 01 " TA " 01"},
        {"sheet password 1 \"a\" readonly", "02 01 00 " TA " 01"},
        {"sheet password 2 \"a\"", "02 01 01 " TA " 00"},
        {"sheet protect on", "02 02 01"},
        {"sheet protect off", "02 02 00"},
        {"sheet style a1", "02 03 01"},
        {"sheet style r1c1", "02 03 00"},
        {"sheet dropformat \"a\"", "02 04 " TA},
        {"sheet saveevery 5", "02 05 85"},
        {"sheet savename \"a\"", "02 06 " TA},
        {"sheet autosave on", "02 07 01"},
        {"sheet autosave off", "02 07 00"},
        // 3 print: 0 asks, 1 without dialogs, 2 set-up, 3 preview, 4 u8, 5,
        // 6 u8, 7-12
        {"print", "03 00"},
        {"print now", "03 01"},
        {"print setup", "03 02"},
        {"print preview", "03 03"},
        {"print headercells", "03 05"},
        {"print footercells", "03 07"},
        {"print addbreaks", "03 08"},
        {"print dropbreaks", "03 09"},
        {"print area", "03 0A"},
        {"print clearbreaks", "03 0B"},
        {"print printer", "03 0C"},
        // 4 quit: askquit byte
        {"quit", "04 00"},
        {"quit now", "04 01"},
        // 5 undo
        {"undo", "05"},
        // 6 clipboard: 0 cut, 1 copy, 2 paste with the copy type, 3 viewer
        {"cut", "06 00"},
        {"copy", "06 01"},
        {"paste", "06 02 00"},
        {"paste values", "06 02 01"},
        {"paste add", "06 02 02"},
        {"paste subtract", "06 02 03"},
        {"paste multiply", "06 02 04"},
        {"paste divide", "06 02 05"},
        {"paste attributes", "06 02 06"},
        {"clipboard", "06 03"},
        // 7 clear; 24 clear special (type 1-3) and fill (0)
        {"clear", "07 00"},
        {"clear formats", "18 01"},
        {"clear formulas", "18 02"},
        {"clear contents", "18 03"},
        {"fill", "18 00"},
        // 8 select: 0 all, 1 list of blocks, 2 type [condition], 3 audit
        // flags, 4, 5, 6 kind, 7, 8 type and value, 9 name, 10 block, 11
        // object, 12
        {"select all", "08 00"},
        {"select blocks A1", "08 01 01 " RA1 " 00"},
        {"select formulas", "08 02 00"},
        {"select texts", "08 02 01"},
        {"select numbers", "08 02 02"},
        {"select errors", "08 02 03"},
        {"select formats", "08 02 04"},
        {"select where A1", "08 02 05 " CA1},
        {"select locked", "08 02 06"},
        {"select current", "08 04"},
        {"select used", "08 05"},
        {"select nothing", "08 07"},
        {"find text \"a\"", "08 08 00 " TA},
        {"find number 5", "08 08 01 85"},
        {"find where A1", "08 08 02 " CA1},
        {"find formula \"a\"", "08 08 03 " TA},
        {"select window \"a\"", "08 09 " TA},
        {"window \"a\"", "08 09 " TA},
        {"select cell A1", "08 0A " RA1},
        {"select object 5", "08 0B 85"},
        {"select last cell", "08 0C"},
        // 9 select objects: u8 drop, u8 class [list of values, u8 part | value]
        {"pick classfields", "09 01 00"},
        {"pick fields", "09 01 01"},
        {"pick controls", "09 01 02"},
        {"pick drawings", "09 01 03"},
        {"pick named \"a\", 5", "09 01 04 01 " TA " 01 85 00 00"},
        {"pick field \"a\"", "09 01 05 " TA},
        {"pick all", "09 01 06"},
        {"pick add all", "09 00 06"},
        {"pick add classfields", "09 00 00"},
        {"pick add fields", "09 00 01"},
        {"pick add controls", "09 00 02"},
        {"pick add drawings", "09 00 03"},
        {"pick add named 5", "09 00 04 01 85 00 00"},
        {"pick add field 5", "09 00 05 85"},
        // 11 copy: 0 right, 1 down, 2 two blocks with their sheets
        {"copy right", "0B 00"},
        {"copy down", "0B 01"},
        {"copy from A1, A1", "0B 02 " RA1 " " RA1},
        // 12, 13 insert and delete
        {"insert", "0C 00"},
        {"delete", "0D"},
        // 14 names: 0 reference text, name; 1 name; 2 old, new; 3 u8 direction
        {"name define \"a\", \"b\"", "0E 00 " TA " " TB},
        {"name drop \"a\"", "0E 01 " TA},
        {"name respell \"a\", \"b\"", "0E 02 " TA " " TB},
        {"name create rows", "0E 03 00"},
        {"name create columns", "0E 03 01"},
        // 15 set attributes: the sub-code, then the decoder's sub-argument
        {"set brush colour 5", "0F 00 00 85"},
        {"set brush color 5", "0F 00 00 85"},
        {"set brush background 5", "0F 00 01 85"},
        {"set brush pattern 5", "0F 00 02 85"},
        {"set pen thickness 5", "0F 01 00 85"},
        {"set pen colour 5", "0F 01 01 00 85"},
        {"set pen color 5", "0F 01 01 00 85"},
        {"set pen background 5", "0F 01 01 01 85"},
        {"set pen pattern 5", "0F 01 01 02 85"},
        {"set border frame none", "0F 02 00 1C 00"},
        {"set border frame single", "0F 02 00 1C 04"},
        {"set border frame double", "0F 02 00 1C 08"},
        {"set border frame thickinner", "0F 02 00 1C 0C"},
        {"set border frame thickouter", "0F 02 00 1C 10"},
        {"set border frame button", "0F 02 00 1C 14"},
        {"set border frame sunken", "0F 02 00 1C 18"},
        {"set border frame etched", "0F 02 00 1C 1C"},
        {"set border shadow none", "0F 02 00 03 00"},
        {"set border shadow shaded", "0F 02 00 03 01"},
        {"set border shadow solid", "0F 02 00 03 02"},
        {"set border shadow space", "0F 02 00 03 03"},
        {"set border offset horizontal 5", "0F 02 01 01 85"},
        {"set border offset vertical 5", "0F 02 01 02 85"},
        {"set border offset both 5", "0F 02 01 03 85"},
        {"set border shadowbrush colour 5", "0F 02 02 00 85"},
        {"set border shadowbrush color 5", "0F 02 02 00 85"},
        {"set border shadowbrush background 5", "0F 02 02 01 85"},
        {"set border shadowbrush pattern 5", "0F 02 02 02 85"},
        {"set border strength 5", "0F 02 03 85"},
        {"set font colour 5", "0F 03 00 85"},
        {"set font color 5", "0F 03 00 85"},
        {"set font name \"a\"", "0F 03 01 " TA},
        {"set font size 5", "0F 03 02 85"},
        {"set font style \"a\"", "0F 03 03 " TA},
        {"set align default", "0F 04 00"},
        {"set align left", "0F 04 01"},
        {"set align centre", "0F 04 02"},
        {"set align center", "0F 04 02"},
        {"set align right", "0F 04 03"},
        {"set format decimals 5", "0F 05 01 85"},
        {"set format general", "0F 05 00 00"},
        {"set format fixed", "0F 05 00 10"},
        {"set format scientific", "0F 05 00 20"},
        {"set format currency", "0F 05 00 30"},
        {"set format percent", "0F 05 00 40"},
        {"set format date 2", "0F 05 00 50 82"},
        {"set format time 2", "0F 05 00 A0 82"},
        {"set format custom \"a\"", "0F 05 00 E0 " TA},
        {"set symbol colour 5", "0F 06 00 85"},
        {"set symbol color 5", "0F 06 00 85"},
        {"set symbol width 5", "0F 06 01 85"},
        {"set symbol size 5", "0F 06 02 85"},
        {"set symbol shape 5", "0F 06 03 85"},
        {"set view rotation 5", "0F 07 00 85 00"},
        {"set view rotation by 5", "0F 07 00 85 01"},
        {"set view elevation 5", "0F 07 01 85 00"},
        {"set view elevation by 5", "0F 07 01 85 01"},
        {"set view perspective 5", "0F 07 02 85"},
        {"set view centrex 5", "0F 07 03 85"},
        {"set view centrey 5", "0F 07 04 85"},
        {"set negative 5", "0F 08 85"},
        {"set lock on", "0F 09 01"},
        {"set lock off", "0F 09 00"},
        {"set borders \"a\"", "0F 0A " TA},
        // 16 recalculation: 0; 1 block; 2 byte; 3 byte; 4 integer; 5 block,
        // number, integer; 6 integer
        {"recalc", "10 00"},
        {"recalc block A1", "10 01 " RA1},
        {"recalc auto on", "10 02 01"},
        {"recalc auto off", "10 02 00"},
        {"recalc order natural", "10 03 00"},
        {"recalc order columns", "10 03 01"},
        {"recalc order rows", "10 03 02"},
        {"recalc iterations 5", "10 04 85"},
        {"recalc until A1, 1, 5", "10 05 " RA1 " 81 85"},
        {"recalc poll 5", "10 06 85"},
        // 17 sort, 18 table, 19 data, 20 matrix: a sub-code (and for the
        // matrix its parameter byte)
        {"sort", "11 00"},
        {"sort range", "11 01"},
        {"sort keys", "11 02"},
        {"sort keys descending", "11 03"},
        {"sort addkeys", "11 04"},
        {"sort addkeys descending", "11 05"},
        {"table", "12 00"},
        {"table range", "12 01"},
        {"table input1", "12 02"},
        {"table input2", "12 03"},
        {"data database", "13 00"},
        {"data criteria", "13 01"},
        {"data find", "13 02"},
        {"data extract", "13 03"},
        {"data delete", "13 04"},
        {"matrix determinant", "14 00 00"},
        {"matrix invert", "14 01 00"},
        {"matrix multiply", "14 02 00"},
        {"matrix solve", "14 03 00"},
        {"matrix transpose", "14 06 00"},
        // 21 objects: sub-code, option byte (add: the kind), arguments
        {"object add chart \"a\", A1", "15 00 04 " TA " " RA1},
        {"object add line \"a\", \"b\"", "15 00 05 " TA " " TB},
        {"object add arc \"a\", 2", "15 00 06 " TA " 82"},
        {"object add oval \"a\"", "15 00 07 " TA},
        {"object add rectangle \"a\"", "15 00 08 " TA},
        {"object add field \"a\"", "15 00 03 " TA},
        {"object add polygon \"a\", \"b\"", "15 00 09 00 01 " TA " 01 " TB " 00"},
        {"object add polygon closed \"a\"", "15 00 09 01 01 " TA " 00"},
        {"object id 5", "15 01 85"},
        {"object label \"a\"", "15 02 " TA},
        {"object transform scale \"a\"", "15 03 00 " TA},
        {"object transform edges \"a\"", "15 03 01 " TA},
        {"object angles 1, 2", "15 04 81 82"},
        {"object polygon open", "15 05 00"},
        {"object polygon close", "15 05 01"},
        {"object polygon smooth", "15 05 02"},
        {"object polygon unsmooth", "15 05 03"},
        {"object arrows none", "15 06 00"},
        {"object arrows start", "15 06 01"},
        {"object arrows end", "15 06 02"},
        {"object arrows both", "15 06 03"},
        {"object arrowsize 5", "15 07 00 85"},
        {"object fieldclass on", "15 08 01"},
        {"object fieldclass off", "15 08 00"},
        {"object layout automatic", "15 09 00"},
        {"object layout manual", "15 09 01"},
        {"object order back", "15 0A 00"},
        {"object order front", "15 0A 01"},
        {"object group on", "15 0B 01"},
        {"object group off", "15 0B 00"},
        {"object lock on", "15 0C 01"},
        {"object lock off", "15 0C 00"},
        // 22 chart options: sub-code, part byte, operands
        {"chart title cells", "16 01 02"},
        {"chart subtitle cells", "16 02 02"},
        // 23 put: a value, then a block with its sheet
        {"put 5, A1", "17 85 " CA1},
        // 25 sizes: axis (0 columns, 1 rows), mode (0 heading, 1 selection,
        // 2 block), [block], size
        {"width heading 5", "19 00 00 85"},
        {"width 5", "19 00 01 85"},
        {"width range A1, 5", "19 00 02 " RA1 " 85"},
        {"height heading 5", "19 01 00 85"},
        {"height 5", "19 01 01 85"},
        {"height range A1, 5", "19 01 02 " RA1 " 85"},
        // 26 window information
        {"window zoom 2", "1A 00 82"},
        {"window move (1,2)", "1A 02 " P12},
        {"window size (1,2)", "1A 03 " P12},
        {"window restore", "1A 04 00"},
        {"window maximise", "1A 04 01"},
        {"window iconify", "1A 04 02"},
        {"window freeze", "1A 06"},
        {"window arrange", "1A 07"},
        {"window type \"a\"", "1A 08 " TA},
        // 27 repaint: 0 u8; 1-2; 3 block; 4; 5 u8; 6 u8; 7 list of ids
        {"repaint painting on", "1B 00 01"},
        {"repaint painting off", "1B 00 00"},
        {"repaint windows", "1B 01"},
        {"repaint front", "1B 02"},
        {"repaint block A1", "1B 03 " RA1},
        {"repaint sheet", "1B 04"},
        {"repaint defer on", "1B 05 01"},
        {"repaint defer off", "1B 05 00"},
        {"repaint highlight on", "1B 06 01"},
        {"repaint highlight off", "1B 06 00"},
        {"repaint objects 1, 2", "1B 07 01 81 01 82 00"},
        // 28 menus. 0 name, marker, capacity; 4 title, marker [kind, marker
        // [marker template, marker ticked, 0]], marker capacity; 8 text, [3
        // number], [1 quick key], form 2 or 4, marker 1 and the command,
        // marker (1 and the ticked command, or 0), end 0
        {"menu bar \"a\"", "1C 00 " TA " 00"},
        {"menu bar \"a\" capacity 5", "1C 00 " TA " 01 85"},
        {"menu dropbar", "1C 01"},
        {"menu findbar \"a\"", "1C 02 " TA},
        {"menu renamebar \"a\"", "1C 03 " TA},
        {"menu list \"a\"", "1C 04 " TA " 00 00"},
        {"menu list \"a\" capacity 5", "1C 04 " TA " 00 01 85"},
        {"menu list \"a\" kind 2", "1C 04 " TA " 01 02 00 00"},
        {"menu list \"a\" kind 1 capacity 5", "1C 04 " TA " 01 01 00 01 85"},
        {"menu list \"a\" kind 2 template \"b\"", "1C 04 " TA " 01 02 01 01 " TB " 00 00 00"},
        {"menu list \"a\" kind 2 template \"b\" ticked \"a\" capacity 5",
         "1C 04 " TA " 01 02 01 01 " TB " 01 " TA " 00 01 85"},
        {"menu droplist", "1C 05"},
        {"menu findlist \"a\"", "1C 06 " TA},
        {"menu renamelist \"a\"", "1C 07 " TA},
        {"menu item \"a\" command \"b\"", "1C 08 " TA " 02 01 " TB " 00 00"},
        {"menu item \"a\" command \"b\" ticked \"a\"", "1C 08 " TA " 02 01 " TB " 01 " TA " 00"},
        {"menu item \"a\" submenu \"b\"", "1C 08 " TA " 04 01 " TB " 00 00"},
        {"menu item \"a\" submenu \"b\" ticked \"a\"", "1C 08 " TA " 04 01 " TB " 01 " TA " 00"},
        {"menu item \"a\" number 5 command \"b\"", "1C 08 " TA " 03 85 02 01 " TB " 00 00"},
        {"menu item \"a\" key \"b\" command \"b\"", "1C 08 " TA " 01 " TB " 02 01 " TB " 00 00"},
        {"menu item \"a\" number 5 key 6 submenu \"b\" ticked \"a\"",
         "1C 08 " TA " 03 85 01 86 04 01 " TB " 01 " TA " 00"},
        {"menu item \"a\" key 6 submenu \"b\"", "1C 08 " TA " 01 86 04 01 " TB " 00 00"},
        {"menu item \"a\" key 6 command \"b\" ticked \"a\"", "1C 08 " TA " 01 86 02 01 " TB " 01 " TA " 00"},
        {"menu item \"a\" number 5 command \"b\" ticked \"a\"", "1C 08 " TA " 03 85 02 01 " TB " 01 " TA " 00"},
        {"menu item \"a\" number 5 submenu \"b\"", "1C 08 " TA " 03 85 04 01 " TB " 00 00"},
        {"menu item \"a\" number 5 key 6 command \"b\"", "1C 08 " TA " 03 85 01 86 02 01 " TB " 00 00"},
        {"menu item \"a\" number 5 key 6 command \"b\" ticked \"a\"",
         "1C 08 " TA " 03 85 01 86 02 01 " TB " 01 " TA " 00"},
        {"menu item \"a\" number 5 key 6 submenu \"b\"", "1C 08 " TA " 03 85 01 86 04 01 " TB " 00 00"},
        {"menu item \"a\" number 5 submenu \"b\" ticked \"a\"", "1C 08 " TA " 03 85 04 01 " TB " 01 " TA " 00"},
        {"menu item \"a\" key 6 submenu \"b\" ticked \"a\"", "1C 08 " TA " 01 86 04 01 " TB " 01 " TA " 00"},
        {"menu separator", "1C 09"},
        {"menu dropitem", "1C 0A"},
        {"menu finditem \"a\"", "1C 0B " TA},
        {"menu renameitem \"a\"", "1C 0C " TA},
        {"menu enable on", "1C 0D 01"},
        {"menu enable off", "1C 0D 00"},
        {"menu tick on", "1C 0E 01"},
        {"menu tick off", "1C 0E 00"},
        {"menu showbar \"a\"", "1C 0F " TA},
        {"menu itemstyle \"a\"", "1C 10 " TA},
        // 29 dialogs: 0 byte [title], rectangle; 1 byte [titles]; 2 rectangle;
        // 3-13; 6 brush part
        {"dialog make (1,2) (3,4)", "1D 00 00 " P12 " " P34},
        {"dialog make titled \"a\", (1,2) (3,4)", "1D 00 01 " TA " " P12 " " P34},
        {"dialog choose every", "1D 01 00"},
        {"dialog choose \"a\", \"b\"", "1D 01 01 01 " TA " 01 " TB " 00"},
        {"dialog place (1,2) (3,4)", "1D 02 " P12 " " P34},
        {"run dialog", "1D 03"},
        {"dialog remove", "1D 04"},
        {"dialog title \"a\"", "1D 05 " TA},
        {"dialog brush colour 5", "1D 06 00 85"},
        {"dialog brush color 5", "1D 06 00 85"},
        {"dialog brush background 5", "1D 06 01 85"},
        {"dialog brush pattern 5", "1D 06 02 85"},
        {"dialog paint", "1D 07"},
        {"dialog default", "1D 08"},
        {"dialog cancel", "1D 09"},
        {"dialog selectall", "1D 0A"},
        {"dialog controls \"a\"", "1D 0B 01 " TA " 00"},
        {"dialog dropcontrols", "1D 0C"},
        {"dialog invalidate", "1D 0D"},
        // 30 controls: the kind with its labels and place; field texts, titles, names
        {"control add button \"a\" at \"b\"", "1E 00 01 " TA " 00 " TB},
        {"control add field \"a\"", "1E 01 " TA},
        {"control add radio \"a\" at \"b\"", "1E 02 01 " TA " 00 " TB},
        {"control add check \"a\" at \"b\"", "1E 03 01 " TA " 00 " TB},
        {"control add scrollbar \"a\"", "1E 04 " TA},
        {"control add listbox \"a\" at \"b\"", "1E 07 01 " TA " 00 " TB},
        {"control text \"a\"", "1E 14 " TA},
        {"control title \"a\"", "1E 65 " TA},
        {"control notitle", "1E 66"},
        {"control label \"a\"", "1E 67 " TA},
        {"control nolabel", "1E 68"},
        // 31 timer: 0 start; others a number of seconds
        {"timer start", "1F 00"},
        {"timer until 5", "1F 01 85"},
        {"timer wait 5", "1F 02 85"},
        // 32 help: 0 file; 1 topic, file; 2 command name
        {"help file \"a\"", "20 00 " TA},
        {"help topic 5, \"a\"", "20 01 85 " TA},
        {"help command \"a\"", "20 02 " TA},
        {"help", "20 02 00"},
        // 33 script commands
        {"script load \"a\"", "21 00 " TA},
        {"script savecompiled \"a\", \"b\"", "21 01 " TA " " TB},
        {"script library \"a\"", "21 02 " TA},
        {"script attach \"a\"", "21 03 " TA},
        {"script edit \"a\"", "21 04 " TA},
        {"script compile", "21 05"},
        {"script learn on", "21 06 01"},
        {"script learn off", "21 06 00"},
        {"script clearerrors", "21 07"},
        {"script unload \"a\"", "21 08 " TA},
        {"script abortkey on", "21 09 01"},
        {"script abortkey off", "21 09 00"},
        {"script editattached", "21 0A"},
        {"script provider \"a\"", "21 0B " TA},
        {"script stopprovider \"a\"", "21 0C " TA},
        {"call \"a\"", "21 0D " TA},
        // 34 run, 35 message box, 37 desk rectangle
        {"run \"a\"", "22 " TA},
        {"message \"a\"", "23 " TA},
        {"desk (1,2) (3,4)", "25 " P12 " " P34},
        // 36 drawing
        {"draw viewport (1,2) (3,4)", "24 00 " P12 " " P34},
        {"draw window (1,2) (3,4)", "24 01 " P12 " " P34},
        {"draw stretched (1,2) (3,4)", "24 02 " P12 " " P34},
        {"draw symbol (1,2)", "24 0C " P12},
        {"draw openpolygon", "24 0F"},
        {"draw closepolygon", "24 10"},
        {"draw droppolygon", "24 11"},
        {"draw moveto (1,2)", "24 12 " P12},
        {"draw lineto (1,2)", "24 13 " P12},
        {"draw spline (1,2)", "24 16 " P12},
        {"draw splineto (1,2)", "24 17 " P12},
        {"draw saveclip", "24 2B"},
        {"draw restoreclip", "24 2C"},
        {"draw clip (1,2) (3,4)", "24 2D " P12 " " P34},
        {"draw unclip (1,2) (3,4)", "24 2E " P12 " " P34},
        {"draw text \"a\"", "24 33 " TA},
        // 38 international settings: 0-5 number, text; 6-10, 12 text; 11
        // byte; 13 two texts
        {"international decimal \"a\"", "26 06 " TA},
        {"international thousands \"a\"", "26 07 " TA},
        {"international separator \"a\"", "26 08 " TA},
        {"international currencybefore \"a\"", "26 09 " TA},
        {"international currencyafter \"a\"", "26 0A " TA},
        {"international dateorder mdy", "26 0B 00"},
        {"international dateorder dmy", "26 0B 01"},
        {"international dateorder ymd", "26 0B 02"},
        {"international commandseparator \"a\"", "26 0C " TA},
        {"international fontmap \"a\", \"b\"", "26 0D " TA " " TB},
        // 39 sound: 0 name; 1 name, duration, text
        {"sound \"a\"", "27 00 " TA},
        {"sound named \"a\", 5, \"b\"", "27 01 " TA " 85 " TB},
    };
    auto h2 = [](int v) {
        char b[3];
        snprintf(b, sizeof b, "%02X", v);
        return std::string(b);
    };
    // Raw bytes written as digits: the byte itself.
    for (int d = 0; d <= 18; d++) {
        std::string D = std::to_string(d), X = h2(d);
        r.push_back({"print header " + D, "03 04 " + X});
        r.push_back({"print footer " + D, "03 06 " + X});
        r.push_back({"select audit " + D, "08 03 " + X});
        r.push_back({"select special " + D, "08 06 " + X});
        r.push_back({"matrix regression " + D, "14 04 " + X});
        r.push_back({"matrix distribution " + D, "14 05 " + X});
        r.push_back({"chart type " + D, "16 00 " + X});
        r.push_back({"chart title position " + D, "16 01 00 " + X});
        r.push_back({"chart subtitle position " + D, "16 02 00 " + X});
        r.push_back({"chart legend position " + D, "16 03 00 " + X});
        r.push_back({"window tool " + D, "1A 01 " + X});
        r.push_back({"window automove " + D, "1A 09 " + X});
        r.push_back({"set format flag on " + D, "0F 05 02 01 " + X});
        r.push_back({"set format flag off " + D, "0F 05 02 00 " + X});
        r.push_back({"pick named 5 part " + D, "09 01 04 01 85 00 " + X});
        r.push_back({"pick add named 5 part " + D, "09 00 04 01 85 00 " + X});
    }
    for (int k = 0; k <= 3; k++) {
        std::string D = std::to_string(k), X = h2(k);
        r.push_back({"menu list \"a\" kind " + D + " template \"b\" capacity 5",
                     "1C 04 " TA " 01 " + X + " 01 01 " TB " 00 00 01 85"});
        r.push_back({"menu list \"a\" kind " + D + " template \"b\" ticked \"a\"",
                     "1C 04 " TA " 01 " + X + " 01 01 " TB " 01 " TA " 00 00"});
        r.push_back({"menu list \"a\" kind " + D, "1C 04 " TA " 01 " + X + " 00 00"});
        r.push_back({"menu list \"a\" kind " + D + " capacity 5", "1C 04 " TA " 01 " + X + " 00 01 85"});
        r.push_back({"menu list \"a\" kind " + D + " template \"b\" ticked \"a\" capacity 5",
                     "1C 04 " TA " 01 " + X + " 01 01 " TB " 01 " TA " 00 01 85"});
        r.push_back({"menu list \"a\" kind " + D + " template \"b\"", "1C 04 " TA " 01 " + X + " 01 01 " TB " 00 00 00"});
    }
    for (int k = 0; k <= 5; k++) {
        std::string D = std::to_string(k), X = h2(k);
        r.push_back({"international dateformat " + D + " 5, \"a\"", "26 " + X + " 85 " TA});
    }
    // Window parts by the bit number of the view flags.
    const char *parts[] = {"cells",  "drawings", "titlerows", "editbar",      "tools",         "grid",   "titlegrid",
                           "headlines", "values", "controls", "fields", "titlecolumns", "formulafields", "headings"};
    for (int b = 0; b < 14; b++) {
        r.push_back({std::string("window show ") + parts[b], "1A 05 01 " + h2(b)});
        r.push_back({std::string("window hide ") + parts[b], "1A 05 00 " + h2(b)});
    }
    // Frames of the chart's titles and legend: a border sub-argument.
    const struct {
        const char *words, *bytes;
    } borders[] = {
        {"frame none", "00 1C 00"},          {"frame single", "00 1C 04"},     {"frame double", "00 1C 08"},
        {"frame thickinner", "00 1C 0C"},    {"frame thickouter", "00 1C 10"}, {"frame button", "00 1C 14"},
        {"frame sunken", "00 1C 18"},        {"frame etched", "00 1C 1C"},     {"shadow none", "00 03 00"},
        {"shadow shaded", "00 03 01"},       {"shadow solid", "00 03 02"},     {"shadow space", "00 03 03"},
        {"offset horizontal 5", "01 01 85"}, {"offset vertical 5", "01 02 85"}, {"offset both 5", "01 03 85"},
        {"shadowbrush colour 5", "02 00 85"}, {"shadowbrush color 5", "02 00 85"},
        {"shadowbrush background 5", "02 01 85"}, {"shadowbrush pattern 5", "02 02 85"},
        {"strength 5", "03 85"},
    };
    for (auto &b : borders) {
        r.push_back({std::string("chart title frame ") + b.words, std::string("16 01 01 ") + b.bytes});
        r.push_back({std::string("chart subtitle frame ") + b.words, std::string("16 02 01 ") + b.bytes});
        r.push_back({std::string("chart legend frame ") + b.words, std::string("16 03 01 ") + b.bytes});
    }
    return r;
}

using ConformanceTest = ScriptTest;

TEST_F(ConformanceTest, EveryFormCompilesToItsHandlersBytes) {
    std::set<u16> reached;
    for (const row &r : rows()) {
        EXPECT_EQ(compile(r.line.c_str()), r.bytes) << r.line;
        if (!p_err) reached.insert(compline_terminal);
    }
    std::vector<u16> missing;
    for (u16 i = 0; i < thecmd.nnodes; i++)
        if ((thecmd.nodes[i].word & CN_TERMINAL) && !reached.count(i)) missing.push_back(i);
    EXPECT_TRUE(missing.empty()) << missing.size() << " terminal nodes are reached by no row, the first "
                                 << (missing.empty() ? 0 : missing[0]);
}

// The fixed command lines of the message file and the text table compile.
TEST_F(ConformanceTest, FixedLinesCompile) {
    const struct {
        const char *line, *bytes;
    } rows[] = {
        {"open \"Startup.scv\"", "00 03 00 0B 53 74 61 72 74 75 70 2E 73 63 76"},  // message 11
        {"open \"a\"", "00 03 " TA},                                                  // message 12 + a name
        {"copy", "06 01"},                                                            // 13
        {"undo", "05"},                                                               // 69
        {"select last cell", "08 0C"},                                                // 70
        {"run dialog", "1D 03"},                                                      // 72 (after its "@")
        {"help", "20 02 00"},                                                         // 75
        {"quit", "04 00"},                                                            // 169
        {"close", "01 00"},                                                           // texts 105, 1264
        {"window \"a\"", "08 09 " TA},                                                // text 1050
        {"Cut", "06 00"},                                                             // 1248
        {"Paste", "06 02 00"},                                                        // 1249
        {"Clear", "07 00"},                                                           // 1250
    };
    for (auto &r : rows) EXPECT_EQ(compile(r.line), r.bytes) << r.line;
    for (u16 n : {105, 1264, 1248, 1249, 1250}) {
        char t[LSTR_BUF];
        cbufmess(n, t);
        EXPECT_NE(compcmdline(t), 0) << n << ": " << t;
    }
}

}  // namespace
