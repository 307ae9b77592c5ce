// The built-in colour themes: 46 themes, each with the variants "A", "B" and "C". Constant data.

#include "settings/AppTheme.h"

namespace sondrel {

using namespace Qt::StringLiterals;

namespace {

// Builds the fixed list of colour themes once and hands out one shared, read-only copy of it. Two
// small helpers turn rows of string literals into theme and variant records, a builder function
// lists the rows, and the public accessor keeps the finished list in a function-local static. Data
// flows one way: literals go into variants, variants into a theme, themes into the list. The
// colours stay "#RRGGBB" strings throughout; nothing here parses or checks them. Because each
// argument is a QString and is matched by position alone, two swapped colours still compile and
// show up only as a wrong colour.
ThemeVariant variant(const QString& id, const QString& accent, const QString& background, const QString& surface,
                     const QString& primaryText, const QString& secondaryText, const QString& playerBackground,
                     const QString& playerText, const QString& playerAccent)
{
    // The id fills the first two fields, so variant "A" carries "A" in both. The remaining eight
    // values follow in parameter order: accent, background, surface, the two text colours, then
    // the three player colours. This initialiser is positional, so a change to the order of the
    // fields in ThemeVariant has to be mirrored here; with QString fields the compiler would not
    // object to a mismatch.
    return ThemeVariant{id, id, accent, background, surface, primaryText, secondaryText,
                        playerBackground, playerText, playerAccent};
}

// Makes one theme from its id, its name, five base colours and its variants. The base colours are
// separate from the variants: nothing is copied from one to the other, so a colour that should
// change in both places has to be edited in both. The theme row has no player colours; those exist
// only in the variants. The variant list is taken by value so that the braced list in each row can
// be built straight into the parameter.
AppTheme theme(const QString& id, const QString& name, const QString& accent, const QString& background,
               const QString& surface, const QString& primaryText, const QString& secondaryText,
               QList<ThemeVariant> variants)
{
    // Moving the variants passes on the list that the caller just built instead of sharing it and
    // dropping the first handle afterwards. The three trailing nullopt values leave the last
    // optional fields unset for each theme made here, so code that reads them from a built-in
    // theme has to cope with an empty optional. As with the variants, the values are matched to
    // fields by position.
    return AppTheme{id, name, accent, background, surface, primaryText, secondaryText, std::move(variants),
                    std::nullopt, std::nullopt, std::nullopt};
}

// Lists the themes in the order in which callers will see them, since nothing sorts the result.
// Ids and names are independent: "gruvbox_dark" is named "Box", "vibrant_tangerine" is "Brown" and
// "sand" is "Dulce de leche", so neither can be derived from the other. A light and a dark theme
// such as "vibrant_cobalt" and "vibrant_cobalt_dark" are two separate entries with no link in the
// data beyond their similar ids. Keep each id unique, or a search by id could not tell two entries
// apart.
QList<AppTheme> makeCatalogue()
{
    // In each row, variant "A" repeats the theme's accent, background, surface and primary text,
    // but its secondary text may differ: "dracula" has #6272A4 as a theme and #6878A8 in "A".
    // Apart from "sunny", "B" and "C" keep the theme's accent and primary text and change the
    // backgrounds, and "C" reuses the three player colours of "A". "sunny" breaks this pattern:
    // its "B" puts accent #D4633B and dark text #263A47 on #F8E7D4. So take colours from the
    // chosen variant and do not assume that it shares them with the theme.
    return {
        theme(u"solarized_light"_s, u"Solarized"_s, u"#268BD2"_s, u"#FDF6E3"_s, u"#EEE8D5"_s, u"#073642"_s, u"#657B83"_s,
          {
            variant(u"A"_s, u"#268BD2"_s, u"#FDF6E3"_s, u"#EEE8D5"_s, u"#073642"_s, u"#657B83"_s, u"#9B5727"_s, u"#FFFFFF"_s, u"#A5CDE9"_s),
            variant(u"B"_s, u"#268BD2"_s, u"#FDEEE3"_s, u"#F9DDCA"_s, u"#073642"_s, u"#657B83"_s, u"#276B9B"_s, u"#E9F1F7"_s, u"#E9C1A5"_s),
            variant(u"C"_s, u"#268BD2"_s, u"#E3F2FD"_s, u"#CAE6F9"_s, u"#073642"_s, u"#657B83"_s, u"#9B5727"_s, u"#FFFFFF"_s, u"#A5CDE9"_s),
          }),
        theme(u"solarized_dark"_s, u"Solarized · Dark"_s, u"#268BD2"_s, u"#002B36"_s, u"#073642"_s, u"#FDF6E3"_s, u"#839496"_s,
          {
            variant(u"A"_s, u"#268BD2"_s, u"#002B36"_s, u"#073642"_s, u"#FDF6E3"_s, u"#839496"_s, u"#9B5727"_s, u"#FFFFFF"_s, u"#A5CDE9"_s),
            variant(u"B"_s, u"#268BD2"_s, u"#361600"_s, u"#451F04"_s, u"#FDF6E3"_s, u"#839496"_s, u"#276B9B"_s, u"#E9F1F7"_s, u"#E9C1A5"_s),
            variant(u"C"_s, u"#268BD2"_s, u"#170036"_s, u"#200445"_s, u"#FDF6E3"_s, u"#839496"_s, u"#9B5727"_s, u"#FFFFFF"_s, u"#A5CDE9"_s),
          }),
        theme(u"gruvbox_dark"_s, u"Box"_s, u"#FABD2F"_s, u"#282828"_s, u"#3C3836"_s, u"#EBDBB2"_s, u"#A89984"_s,
          {
            variant(u"A"_s, u"#FABD2F"_s, u"#282828"_s, u"#3C3836"_s, u"#EBDBB2"_s, u"#A89984"_s, u"#274A9B"_s, u"#E9EDF7"_s, u"#E9D4A5"_s),
            variant(u"B"_s, u"#FABD2F"_s, u"#1A2336"_s, u"#28324A"_s, u"#EBDBB2"_s, u"#A89984"_s, u"#836521"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"C"_s, u"#FABD2F"_s, u"#382E18"_s, u"#4E4124"_s, u"#EBDBB2"_s, u"#A89984"_s, u"#274A9B"_s, u"#E9EDF7"_s, u"#E9D4A5"_s),
          }),
        theme(u"dracula"_s, u"Dracula"_s, u"#BD93F9"_s, u"#282A36"_s, u"#44475A"_s, u"#F8F8F2"_s, u"#6272A4"_s,
          {
            variant(u"A"_s, u"#BD93F9"_s, u"#282A36"_s, u"#44475A"_s, u"#F8F8F2"_s, u"#6878A8"_s, u"#557A1F"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#BD93F9"_s, u"#323F1F"_s, u"#536737"_s, u"#F8F8F2"_s, u"#7C89B3"_s, u"#57279B"_s, u"#EFE9F7"_s, u"#CDE9A5"_s),
            variant(u"C"_s, u"#BD93F9"_s, u"#2C1C42"_s, u"#4A336B"_s, u"#F8F8F2"_s, u"#6272A4"_s, u"#557A1F"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"nord"_s, u"Nord"_s, u"#88C0D0"_s, u"#2E3440"_s, u"#3B4252"_s, u"#ECEFF4"_s, u"#7B88A1"_s,
          {
            variant(u"A"_s, u"#88C0D0"_s, u"#2E3440"_s, u"#3B4252"_s, u"#ECEFF4"_s, u"#7B88A1"_s, u"#8B4A37"_s, u"#F7ECE9"_s, u"#ABD6E3"_s),
            variant(u"B"_s, u"#88C0D0"_s, u"#4A2D24"_s, u"#5C3B31"_s, u"#ECEFF4"_s, u"#7B88A1"_s, u"#347284"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"C"_s, u"#88C0D0"_s, u"#21434D"_s, u"#2D5560"_s, u"#ECEFF4"_s, u"#8793A9"_s, u"#8B4A37"_s, u"#F7ECE9"_s, u"#ABD6E3"_s),
          }),
        theme(u"monokai"_s, u"Moss"_s, u"#A6E22E"_s, u"#272822"_s, u"#3E3D32"_s, u"#F8F8F2"_s, u"#75715E"_s,
          {
            variant(u"A"_s, u"#A6E22E"_s, u"#272822"_s, u"#3E3D32"_s, u"#F8F8F2"_s, u"#7B7663"_s, u"#4E279B"_s, u"#EDE9F7"_s, u"#D2E9A5"_s),
            variant(u"B"_s, u"#A6E22E"_s, u"#211832"_s, u"#322749"_s, u"#F8F8F2"_s, u"#75715E"_s, u"#56721D"_s, u"#F2F7E9"_s, u"#F2F7E9"_s),
            variant(u"C"_s, u"#A6E22E"_s, u"#2A3416"_s, u"#3F4C24"_s, u"#F8F8F2"_s, u"#86816C"_s, u"#4E279B"_s, u"#EDE9F7"_s, u"#D2E9A5"_s),
          }),
        theme(u"catppuccin_frappe"_s, u"Cloudy"_s, u"#8CAAEE"_s, u"#303446"_s, u"#292C3C"_s, u"#C6D0F5"_s, u"#838BA7"_s,
          {
            variant(u"A"_s, u"#8CAAEE"_s, u"#303446"_s, u"#292C3C"_s, u"#C6D0F5"_s, u"#838BA7"_s, u"#836521"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#8CAAEE"_s, u"#4F4327"_s, u"#423823"_s, u"#C6D0F5"_s, u"#8F96AF"_s, u"#274A9B"_s, u"#E9EDF7"_s, u"#E9D4A5"_s),
            variant(u"C"_s, u"#8CAAEE"_s, u"#233253"_s, u"#202B45"_s, u"#C6D0F5"_s, u"#838BA7"_s, u"#836521"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"everforest_dark"_s, u"Forest Dark"_s, u"#A7C080"_s, u"#2D353B"_s, u"#343F44"_s, u"#D3C6AA"_s, u"#7A8478"_s,
          {
            variant(u"A"_s, u"#A7C080"_s, u"#2D353B"_s, u"#343F44"_s, u"#D3C6AA"_s, u"#7A8478"_s, u"#593C86"_s, u"#EEE9F7"_s, u"#CDE3AB"_s),
            variant(u"B"_s, u"#A7C080"_s, u"#302246"_s, u"#382A4E"_s, u"#D3C6AA"_s, u"#7A8478"_s, u"#587133"_s, u"#F1F7E9"_s, u"#F1F7E9"_s),
            variant(u"C"_s, u"#A7C080"_s, u"#39491F"_s, u"#415226"_s, u"#D3C6AA"_s, u"#8F988D"_s, u"#593C86"_s, u"#EEE9F7"_s, u"#CDE3AB"_s),
          }),
        theme(u"everforest_light"_s, u"Forest"_s, u"#5A7A0A"_s, u"#FDF6E3"_s, u"#F4F0D9"_s, u"#5C6A72"_s, u"#829181"_s,
          {
            variant(u"A"_s, u"#5A7A0A"_s, u"#FDF6E3"_s, u"#F4F0D9"_s, u"#5C6A72"_s, u"#7D8C7C"_s, u"#48279B"_s, u"#EDE9F7"_s, u"#D5E9A5"_s),
            variant(u"B"_s, u"#5A7A0A"_s, u"#F1EDFE"_s, u"#E6DDFB"_s, u"#5C6A72"_s, u"#778776"_s, u"#5A721D"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"C"_s, u"#5A7A0A"_s, u"#F6FDE3"_s, u"#EFFAD3"_s, u"#5C6A72"_s, u"#7D8C7C"_s, u"#48279B"_s, u"#EDE9F7"_s, u"#D5E9A5"_s),
          }),
        theme(u"rose_pine_dawn"_s, u"Rosé Wine"_s, u"#B4637A"_s, u"#FAF4ED"_s, u"#FFFAF3"_s, u"#575279"_s, u"#9893A5"_s,
          {
            variant(u"A"_s, u"#B4637A"_s, u"#FAF4ED"_s, u"#FFFAF3"_s, u"#575279"_s, u"#888297"_s, u"#367865"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#B4637A"_s, u"#EDFAF6"_s, u"#F6FCFA"_s, u"#575279"_s, u"#888297"_s, u"#863C51"_s, u"#F7E9ED"_s, u"#ABE3D3"_s),
            variant(u"C"_s, u"#B4637A"_s, u"#FAEDF1"_s, u"#FCF6F8"_s, u"#575279"_s, u"#888297"_s, u"#367865"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"malbec"_s, u"Malbec"_s, u"#E0708A"_s, u"#2A0A0E"_s, u"#3D1015"_s, u"#F5D8DC"_s, u"#B36B74"_s,
          {
            variant(u"A"_s, u"#E0708A"_s, u"#2A0A0E"_s, u"#3D1015"_s, u"#F5D8DC"_s, u"#B36B74"_s, u"#1F7A65"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#E0708A"_s, u"#0A2A23"_s, u"#113C32"_s, u"#F5D8DC"_s, u"#B36B74"_s, u"#9B2742"_s, u"#F7E9EC"_s, u"#A5E9D9"_s),
            variant(u"C"_s, u"#E0708A"_s, u"#2A230A"_s, u"#3C3311"_s, u"#F5D8DC"_s, u"#B36B74"_s, u"#1F7A65"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"kanagawa"_s, u"Ink"_s, u"#7FB4CA"_s, u"#1F1F28"_s, u"#2A2A37"_s, u"#DCD7BA"_s, u"#727169"_s,
          {
            variant(u"A"_s, u"#7FB4CA"_s, u"#1F1F28"_s, u"#2A2A37"_s, u"#DCD7BA"_s, u"#727169"_s, u"#895039"_s, u"#F7EDE9"_s, u"#ABD2E3"_s),
            variant(u"B"_s, u"#7FB4CA"_s, u"#301F17"_s, u"#3F2A22"_s, u"#DCD7BA"_s, u"#727169"_s, u"#397189"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"C"_s, u"#7FB4CA"_s, u"#152932"_s, u"#1F3842"_s, u"#DCD7BA"_s, u"#77766E"_s, u"#895039"_s, u"#F7EDE9"_s, u"#ABD2E3"_s),
          }),
        theme(u"paper"_s, u"Paper"_s, u"#374151"_s, u"#FAFAF8"_s, u"#EFEFEB"_s, u"#111212"_s, u"#5A5F5A"_s,
          {
            variant(u"A"_s, u"#374151"_s, u"#FAFAF8"_s, u"#EFEFEB"_s, u"#111212"_s, u"#5A5F5A"_s, u"#86693C"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#374151"_s, u"#FBF9F7"_s, u"#F2EEE8"_s, u"#111212"_s, u"#5A5F5A"_s, u"#3C5886"_s, u"#E9EEF7"_s, u"#E3CDAB"_s),
            variant(u"C"_s, u"#374151"_s, u"#F7F9FB"_s, u"#E7ECF3"_s, u"#111212"_s, u"#5A5F5A"_s, u"#86693C"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"carbon"_s, u"Carbon"_s, u"#C8CDD4"_s, u"#131415"_s, u"#1E2022"_s, u"#F2F3F3"_s, u"#9AA0A6"_s,
          {
            variant(u"A"_s, u"#C8CDD4"_s, u"#131415"_s, u"#1E2022"_s, u"#F2F3F3"_s, u"#9AA0A6"_s, u"#88673A"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#C8CDD4"_s, u"#1B150D"_s, u"#2A2216"_s, u"#F2F3F3"_s, u"#9AA0A6"_s, u"#3A5A88"_s, u"#E9EEF7"_s, u"#E3CCAB"_s),
            variant(u"C"_s, u"#C8CDD4"_s, u"#0C131C"_s, u"#141E2C"_s, u"#F2F3F3"_s, u"#9AA0A6"_s, u"#88673A"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"peachy_orange"_s, u"Peach"_s, u"#D4604A"_s, u"#F5EDE4"_s, u"#EDE0D4"_s, u"#2A1608"_s, u"#7A4E38"_s,
          {
            variant(u"A"_s, u"#D4604A"_s, u"#F5EDE4"_s, u"#EDE0D4"_s, u"#2A1608"_s, u"#7A4E38"_s, u"#217383"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#D4604A"_s, u"#E4F2F5"_s, u"#D4E9ED"_s, u"#2A1608"_s, u"#7A4E38"_s, u"#9B3927"_s, u"#F7EBE9"_s, u"#A5DEE9"_s),
            variant(u"C"_s, u"#D4604A"_s, u"#F2F5E4"_s, u"#E9EDD4"_s, u"#2A1608"_s, u"#7A4E38"_s, u"#217383"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"pumpkin_light"_s, u"Pumpkin"_s, u"#FFFFFF"_s, u"#CC5500"_s, u"#B34A00"_s, u"#FFFFFF"_s, u"#FFE0C8"_s,
          {
            variant(u"A"_s, u"#FFFFFF"_s, u"#CC5500"_s, u"#B34A00"_s, u"#FFFFFF"_s, u"#FFE0C8"_s, u"#3A6788"_s, u"#E9F1F7"_s, u"#E3C2AB"_s),
            variant(u"B"_s, u"#FFFFFF"_s, u"#0077CC"_s, u"#0967AA"_s, u"#FFFFFF"_s, u"#FFE0C8"_s, u"#885A3A"_s, u"#F7EEE9"_s, u"#ABCCE3"_s),
            variant(u"C"_s, u"#FFFFFF"_s, u"#4B8500"_s, u"#3C6705"_s, u"#FFFFFF"_s, u"#FFE0C8"_s, u"#3A6788"_s, u"#E9F1F7"_s, u"#E3C2AB"_s),
          }),
        theme(u"vibrant_cobalt"_s, u"Cobalt"_s, u"#FFFFFF"_s, u"#5E81F4"_s, u"#4D69C8"_s, u"#FFFFFF"_s, u"#D1DBFB"_s,
          {
            variant(u"A"_s, u"#FFFFFF"_s, u"#5E81F4"_s, u"#4D69C8"_s, u"#FFFFFF"_s, u"#F7F8FE"_s, u"#796934"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#FFFFFF"_s, u"#91710A"_s, u"#54430A"_s, u"#FFFFFF"_s, u"#D1DBFB"_s, u"#3A4C88"_s, u"#E9ECF7"_s, u"#E3D6AB"_s),
            variant(u"C"_s, u"#FFFFFF"_s, u"#C012EF"_s, u"#8E15AF"_s, u"#FFFFFF"_s, u"#D1DBFB"_s, u"#796934"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"vibrant_fuchsia"_s, u"Fuchsia"_s, u"#FFFFFF"_s, u"#E8547A"_s, u"#BE4464"_s, u"#FFFFFF"_s, u"#F8CFD9"_s,
          {
            variant(u"A"_s, u"#FFFFFF"_s, u"#E8547A"_s, u"#BE4464"_s, u"#FFFFFF"_s, u"#FDF3F5"_s, u"#347968"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#FFFFFF"_s, u"#117E62"_s, u"#0D4839"_s, u"#FFFFFF"_s, u"#F8CFD9"_s, u"#883A4E"_s, u"#F7E9EC"_s, u"#ABE3D5"_s),
            variant(u"C"_s, u"#FFFFFF"_s, u"#907213"_s, u"#594710"_s, u"#FFFFFF"_s, u"#F8CFD9"_s, u"#347968"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"vibrant_scarlet"_s, u"Scarlet"_s, u"#FFFFFF"_s, u"#EF4444"_s, u"#C33737"_s, u"#FFFFFF"_s, u"#FACACA"_s,
          {
            variant(u"A"_s, u"#FFFFFF"_s, u"#EF4444"_s, u"#C33737"_s, u"#FFFFFF"_s, u"#FEEFEF"_s, u"#347979"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#FFFFFF"_s, u"#0B8484"_s, u"#0A4C4C"_s, u"#FFFFFF"_s, u"#FBD3D3"_s, u"#883A3A"_s, u"#F7E9E9"_s, u"#ABE3E3"_s),
            variant(u"C"_s, u"#FFFFFF"_s, u"#797B0B"_s, u"#434409"_s, u"#FFFFFF"_s, u"#FBD3D3"_s, u"#347979"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"vibrant_amethyst"_s, u"Amethyst"_s, u"#FFFFFF"_s, u"#8000FF"_s, u"#6800D1"_s, u"#FFFFFF"_s, u"#DBB7FF"_s,
          {
            variant(u"A"_s, u"#FFFFFF"_s, u"#8000FF"_s, u"#6800D1"_s, u"#FFFFFF"_s, u"#DBB7FF"_s, u"#577934"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#FFFFFF"_s, u"#428500"_s, u"#2B5304"_s, u"#FFFFFF"_s, u"#EAD6FF"_s, u"#613A88"_s, u"#F0E9F7"_s, u"#C7E3AB"_s),
            variant(u"C"_s, u"#FFFFFF"_s, u"#E0006B"_s, u"#A90955"_s, u"#FFFFFF"_s, u"#E5CBFF"_s, u"#577934"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"vibrant_emerald"_s, u"Emerald"_s, u"#FFFFFF"_s, u"#188D43"_s, u"#137336"_s, u"#FFFFFF"_s, u"#BEDFCA"_s,
          {
            variant(u"A"_s, u"#FFFFFF"_s, u"#188D43"_s, u"#137336"_s, u"#FFFFFF"_s, u"#CCE6D5"_s, u"#883A6B"_s, u"#F7E9F1"_s, u"#ABE3BF"_s),
            variant(u"B"_s, u"#FFFFFF"_s, u"#8D1862"_s, u"#6E184E"_s, u"#FFFFFF"_s, u"#BEDFCA"_s, u"#34794E"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"C"_s, u"#FFFFFF"_s, u"#18608D"_s, u"#184D6E"_s, u"#FFFFFF"_s, u"#BEDFCA"_s, u"#883A6B"_s, u"#F7E9F1"_s, u"#ABE3BF"_s),
          }),
        theme(u"vibrant_jade"_s, u"Jade"_s, u"#FFFFFF"_s, u"#0E8477"_s, u"#0B6C61"_s, u"#FFFFFF"_s, u"#BBDCD8"_s,
          {
            variant(u"A"_s, u"#FFFFFF"_s, u"#0E8477"_s, u"#0B6C61"_s, u"#FFFFFF"_s, u"#C2DFDC"_s, u"#883A43"_s, u"#F7E9EA"_s, u"#ABE3DD"_s),
            variant(u"B"_s, u"#FFFFFF"_s, u"#840E1B"_s, u"#67101A"_s, u"#FFFFFF"_s, u"#BBDCD8"_s, u"#347972"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"C"_s, u"#FFFFFF"_s, u"#0E1984"_s, u"#101867"_s, u"#FFFFFF"_s, u"#BBDCD8"_s, u"#883A43"_s, u"#F7E9EA"_s, u"#ABE3DD"_s),
          }),
        theme(u"vibrant_ocean"_s, u"Sky"_s, u"#FFFFFF"_s, u"#0A76A7"_s, u"#086088"_s, u"#FFFFFF"_s, u"#BAD8E6"_s,
          {
            variant(u"A"_s, u"#FFFFFF"_s, u"#0A76A7"_s, u"#086088"_s, u"#FFFFFF"_s, u"#BAD8E6"_s, u"#88523A"_s, u"#F7EDE9"_s, u"#ABD1E3"_s),
            variant(u"B"_s, u"#FFFFFF"_s, u"#A73B0A"_s, u"#81320F"_s, u"#FFFFFF"_s, u"#BAD8E6"_s, u"#3A6F88"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"C"_s, u"#FFFFFF"_s, u"#3E0AA7"_s, u"#350F81"_s, u"#FFFFFF"_s, u"#BAD8E6"_s, u"#88523A"_s, u"#F7EDE9"_s, u"#ABD1E3"_s),
          }),
        theme(u"vibrant_tangerine"_s, u"Brown"_s, u"#FFFFFF"_s, u"#7A4A1E"_s, u"#5E3815"_s, u"#FFFFFF"_s, u"#E0CBB5"_s,
          {
            variant(u"A"_s, u"#FFFFFF"_s, u"#7A4A1E"_s, u"#5E3815"_s, u"#FFFFFF"_s, u"#E0CBB5"_s, u"#3A6388"_s, u"#E9F0F7"_s, u"#E3C6AB"_s),
            variant(u"B"_s, u"#FFFFFF"_s, u"#1E4E7A"_s, u"#1A3B59"_s, u"#FFFFFF"_s, u"#E0CBB5"_s, u"#885F3A"_s, u"#FFFFFF"_s, u"#ABC8E3"_s),
            variant(u"C"_s, u"#FFFFFF"_s, u"#4C7A1E"_s, u"#3A591A"_s, u"#FFFFFF"_s, u"#E0CBB5"_s, u"#3A6388"_s, u"#E9F0F7"_s, u"#E3C6AB"_s),
          }),
        theme(u"vibrant_cobalt_dark"_s, u"Cobalt · Dark"_s, u"#5E81F4"_s, u"#000000"_s, u"#0E1424"_s, u"#FFFFFF"_s, u"#9AA9D6"_s,
          {
            variant(u"A"_s, u"#5E81F4"_s, u"#000000"_s, u"#0E1424"_s, u"#FFFFFF"_s, u"#9AA9D6"_s, u"#836C21"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#5E81F4"_s, u"#1A170D"_s, u"#3A341F"_s, u"#FFFFFF"_s, u"#9AA9D6"_s, u"#27429B"_s, u"#E9ECF7"_s, u"#E9D9A5"_s),
            variant(u"C"_s, u"#5E81F4"_s, u"#0E1220"_s, u"#1F2741"_s, u"#FFFFFF"_s, u"#9AA9D6"_s, u"#836C21"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"vibrant_fuchsia_dark"_s, u"Fuchsia · Dark"_s, u"#E8547A"_s, u"#000000"_s, u"#1E0A11"_s, u"#FFFFFF"_s, u"#D69AAC"_s,
          {
            variant(u"A"_s, u"#E8547A"_s, u"#000000"_s, u"#1E0A11"_s, u"#FFFFFF"_s, u"#D69AAC"_s, u"#1F7A63"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#E8547A"_s, u"#0D1A16"_s, u"#1B342D"_s, u"#FFFFFF"_s, u"#D69AAC"_s, u"#9B2745"_s, u"#F7E9EC"_s, u"#A5E9D7"_s),
            variant(u"C"_s, u"#E8547A"_s, u"#200E12"_s, u"#3A1C23"_s, u"#FFFFFF"_s, u"#D69AAC"_s, u"#1F7A63"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"vibrant_scarlet_dark"_s, u"Scarlet · Dark"_s, u"#EF4444"_s, u"#000000"_s, u"#1E0A0A"_s, u"#FFFFFF"_s, u"#D69A9A"_s,
          {
            variant(u"A"_s, u"#EF4444"_s, u"#000000"_s, u"#1E0A0A"_s, u"#FFFFFF"_s, u"#D69A9A"_s, u"#1F7A7A"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#EF4444"_s, u"#0D1A1A"_s, u"#1B3434"_s, u"#FFFFFF"_s, u"#D69A9A"_s, u"#9B2727"_s, u"#F7E9E9"_s, u"#A5E9E9"_s),
            variant(u"C"_s, u"#EF4444"_s, u"#200E0E"_s, u"#3A1C1C"_s, u"#FFFFFF"_s, u"#D69A9A"_s, u"#1F7A7A"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"vibrant_amethyst_dark"_s, u"Amethyst · Dark"_s, u"#9D4EFF"_s, u"#000000"_s, u"#150A24"_s, u"#FFFFFF"_s, u"#BC9AD6"_s,
          {
            variant(u"A"_s, u"#9D4EFF"_s, u"#000000"_s, u"#150A24"_s, u"#FFFFFF"_s, u"#BC9AD6"_s, u"#517A1F"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#9D4EFF"_s, u"#141A0D"_s, u"#2C381D"_s, u"#FFFFFF"_s, u"#BC9AD6"_s, u"#5B279B"_s, u"#EFE9F7"_s, u"#CBE9A5"_s),
            variant(u"C"_s, u"#9D4EFF"_s, u"#160E20"_s, u"#2C1D3F"_s, u"#FFFFFF"_s, u"#BC9AD6"_s, u"#517A1F"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"vibrant_emerald_dark"_s, u"Emerald · Dark"_s, u"#22C55E"_s, u"#000000"_s, u"#0A1E12"_s, u"#FFFFFF"_s, u"#9AD6B0"_s,
          {
            variant(u"A"_s, u"#22C55E"_s, u"#000000"_s, u"#0A1E12"_s, u"#FFFFFF"_s, u"#9AD6B0"_s, u"#9B2770"_s, u"#F7E9F1"_s, u"#A5E9BE"_s),
            variant(u"B"_s, u"#22C55E"_s, u"#1A0D15"_s, u"#341B2B"_s, u"#FFFFFF"_s, u"#9AD6B0"_s, u"#1F7A40"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"C"_s, u"#22C55E"_s, u"#0E2015"_s, u"#1C3A27"_s, u"#FFFFFF"_s, u"#9AD6B0"_s, u"#9B2770"_s, u"#F7E9F1"_s, u"#A5E9BE"_s),
          }),
        theme(u"vibrant_jade_dark"_s, u"Jade · Dark"_s, u"#14B8A6"_s, u"#000000"_s, u"#0A1E1B"_s, u"#FFFFFF"_s, u"#9AD6CE"_s,
          {
            variant(u"A"_s, u"#14B8A6"_s, u"#000000"_s, u"#0A1E1B"_s, u"#FFFFFF"_s, u"#9AD6CE"_s, u"#9B2734"_s, u"#F7E9EA"_s, u"#A5E9E1"_s),
            variant(u"B"_s, u"#14B8A6"_s, u"#1A0D0E"_s, u"#341B1E"_s, u"#FFFFFF"_s, u"#9AD6CE"_s, u"#1F7A70"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"C"_s, u"#14B8A6"_s, u"#0E201E"_s, u"#1C3A37"_s, u"#FFFFFF"_s, u"#9AD6CE"_s, u"#9B2734"_s, u"#F7E9EA"_s, u"#A5E9E1"_s),
          }),
        theme(u"vibrant_ocean_dark"_s, u"Sky · Dark"_s, u"#38BDF8"_s, u"#000000"_s, u"#0A1722"_s, u"#FFFFFF"_s, u"#9ABFD6"_s,
          {
            variant(u"A"_s, u"#38BDF8"_s, u"#000000"_s, u"#0A1722"_s, u"#FFFFFF"_s, u"#9ABFD6"_s, u"#9B4A27"_s, u"#F7EDE9"_s, u"#A5D4E9"_s),
            variant(u"B"_s, u"#38BDF8"_s, u"#1A110D"_s, u"#36251D"_s, u"#FFFFFF"_s, u"#9ABFD6"_s, u"#27779B"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"C"_s, u"#38BDF8"_s, u"#0E1A20"_s, u"#1D333D"_s, u"#FFFFFF"_s, u"#9ABFD6"_s, u"#9B4A27"_s, u"#F7EDE9"_s, u"#A5D4E9"_s),
          }),
        theme(u"vibrant_tangerine_dark"_s, u"Brown · Dark"_s, u"#C08552"_s, u"#000000"_s, u"#1A1007"_s, u"#FFFFFF"_s, u"#D6B79A"_s,
          {
            variant(u"A"_s, u"#C08552"_s, u"#000000"_s, u"#1A1007"_s, u"#FFFFFF"_s, u"#D6B79A"_s, u"#34648E"_s, u"#E9F0F7"_s, u"#E3C5AB"_s),
            variant(u"B"_s, u"#C08552"_s, u"#0D141A"_s, u"#19252F"_s, u"#FFFFFF"_s, u"#D6B79A"_s, u"#8E5E34"_s, u"#FFFFFF"_s, u"#ABC9E3"_s),
            variant(u"C"_s, u"#C08552"_s, u"#20160E"_s, u"#362619"_s, u"#FFFFFF"_s, u"#D6B79A"_s, u"#34648E"_s, u"#E9F0F7"_s, u"#E3C5AB"_s),
          }),
        theme(u"rust_dark"_s, u"Rust Dark"_s, u"#D4622A"_s, u"#120A05"_s, u"#1E1008"_s, u"#F0E0D0"_s, u"#A07860"_s,
          {
            variant(u"A"_s, u"#D4622A"_s, u"#120A05"_s, u"#1E1008"_s, u"#F0E0D0"_s, u"#A07860"_s, u"#27759B"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#D4622A"_s, u"#08171E"_s, u"#0D1F28"_s, u"#F0E0D0"_s, u"#A07860"_s, u"#9B4D27"_s, u"#F7EDE9"_s, u"#A5D2E9"_s),
            variant(u"C"_s, u"#D4622A"_s, u"#1B240A"_s, u"#232E0F"_s, u"#F0E0D0"_s, u"#A07860"_s, u"#27759B"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"rose"_s, u"Rose"_s, u"#BE2D4A"_s, u"#FFF0F3"_s, u"#F9DCE4"_s, u"#2D0F18"_s, u"#7A3A4A"_s,
          {
            variant(u"A"_s, u"#BE2D4A"_s, u"#FFF0F3"_s, u"#F9DCE4"_s, u"#2D0F18"_s, u"#7A3A4A"_s, u"#1F7A68"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#BE2D4A"_s, u"#F0FFFC"_s, u"#D8FDF6"_s, u"#2D0F18"_s, u"#7A3A4A"_s, u"#9B273E"_s, u"#F7E9EC"_s, u"#A5E9DB"_s),
            variant(u"C"_s, u"#BE2D4A"_s, u"#FFFCF0"_s, u"#FDF6D8"_s, u"#2D0F18"_s, u"#7A3A4A"_s, u"#1F7A68"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"sand"_s, u"Dulce de leche"_s, u"#A0622A"_s, u"#FAF6EE"_s, u"#EFE4D0"_s, u"#261608"_s, u"#735032"_s,
          {
            variant(u"A"_s, u"#A0622A"_s, u"#FAF6EE"_s, u"#EFE4D0"_s, u"#261608"_s, u"#735032"_s, u"#28649A"_s, u"#E9F0F7"_s, u"#E8C5A6"_s),
            variant(u"B"_s, u"#A0622A"_s, u"#EEF4FA"_s, u"#D0E0EF"_s, u"#261608"_s, u"#735032"_s, u"#9A5E28"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"C"_s, u"#A0622A"_s, u"#F4FAEE"_s, u"#E0EFD0"_s, u"#261608"_s, u"#735032"_s, u"#28649A"_s, u"#E9F0F7"_s, u"#E8C5A6"_s),
          }),
        theme(u"lavender"_s, u"Lavender"_s, u"#5B21B6"_s, u"#F6F4FF"_s, u"#EAE6FF"_s, u"#1A1040"_s, u"#5B4D8A"_s,
          {
            variant(u"A"_s, u"#5B21B6"_s, u"#F6F4FF"_s, u"#EAE6FF"_s, u"#1A1040"_s, u"#5B4D8A"_s, u"#51721D"_s, u"#F1F7E9"_s, u"#F1F7E9"_s),
            variant(u"B"_s, u"#5B21B6"_s, u"#FBFFF4"_s, u"#F5FEE7"_s, u"#1A1040"_s, u"#5B4D8A"_s, u"#54279B"_s, u"#EEE9F7"_s, u"#CEE9A5"_s),
            variant(u"C"_s, u"#5B21B6"_s, u"#FFF4FA"_s, u"#FEE7F5"_s, u"#1A1040"_s, u"#5B4D8A"_s, u"#51721D"_s, u"#F1F7E9"_s, u"#F1F7E9"_s),
          }),
        theme(u"dulce_de_leche_dark"_s, u"Dulce de leche granizado"_s, u"#C08552"_s, u"#211D18"_s, u"#2C271F"_s, u"#EDE4D4"_s, u"#A89A82"_s,
          {
            variant(u"A"_s, u"#C08552"_s, u"#211D18"_s, u"#2C271F"_s, u"#EDE4D4"_s, u"#A89A82"_s, u"#34648E"_s, u"#E9F0F7"_s, u"#E3C5AB"_s),
            variant(u"B"_s, u"#C08552"_s, u"#131D26"_s, u"#1A2631"_s, u"#EDE4D4"_s, u"#A89A82"_s, u"#8E5E34"_s, u"#FFFFFF"_s, u"#ABC9E3"_s),
            variant(u"C"_s, u"#C08552"_s, u"#281C11"_s, u"#332518"_s, u"#EDE4D4"_s, u"#A89A82"_s, u"#34648E"_s, u"#E9F0F7"_s, u"#E3C5AB"_s),
          }),
        theme(u"sage_dark"_s, u"Sage · Dark"_s, u"#8FB672"_s, u"#1B211A"_s, u"#252C23"_s, u"#DCE4D2"_s, u"#94A088"_s,
          {
            variant(u"A"_s, u"#8FB672"_s, u"#1B211A"_s, u"#252C23"_s, u"#DCE4D2"_s, u"#94A088"_s, u"#663C86"_s, u"#F1E9F7"_s, u"#C3E3AB"_s),
            variant(u"B"_s, u"#8FB672"_s, u"#1F1328"_s, u"#291B34"_s, u"#DCE4D2"_s, u"#94A088"_s, u"#527836"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"C"_s, u"#8FB672"_s, u"#1C2912"_s, u"#253619"_s, u"#DCE4D2"_s, u"#94A088"_s, u"#663C86"_s, u"#F1E9F7"_s, u"#C3E3AB"_s),
          }),
        theme(u"pumpkin_dark"_s, u"Pumpkin · Dark"_s, u"#FF8C42"_s, u"#1F160E"_s, u"#2B2015"_s, u"#F5E3D0"_s, u"#B08A64"_s,
          {
            variant(u"A"_s, u"#FF8C42"_s, u"#1F160E"_s, u"#2B2015"_s, u"#F5E3D0"_s, u"#B08A64"_s, u"#276E9B"_s, u"#FFFFFF"_s, u"#E9C0A5"_s),
            variant(u"B"_s, u"#FF8C42"_s, u"#0E181F"_s, u"#15222B"_s, u"#F5E3D0"_s, u"#B08A64"_s, u"#9B5427"_s, u"#FFFFFF"_s, u"#A5CEE9"_s),
            variant(u"C"_s, u"#FF8C42"_s, u"#181F0E"_s, u"#222B15"_s, u"#F5E3D0"_s, u"#B08A64"_s, u"#276E9B"_s, u"#FFFFFF"_s, u"#E9C0A5"_s),
          }),
        theme(u"neon_tokyo"_s, u"Tokyo Night"_s, u"#FF00FF"_s, u"#0A0014"_s, u"#1A0028"_s, u"#FF80FF"_s, u"#CC00CC"_s,
          {
            variant(u"A"_s, u"#FF00FF"_s, u"#0A0014"_s, u"#1A0028"_s, u"#FF80FF"_s, u"#CC00CC"_s, u"#1F7A1F"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#FF00FF"_s, u"#002600"_s, u"#033703"_s, u"#FF80FF"_s, u"#CC00CC"_s, u"#9B279B"_s, u"#F7E9F7"_s, u"#A5E9A5"_s),
            variant(u"C"_s, u"#FF00FF"_s, u"#2E002E"_s, u"#3F033F"_s, u"#FF80FF"_s, u"#CC00CC"_s, u"#1F7A1F"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"acid_green"_s, u"Acid Green"_s, u"#AAFF00"_s, u"#040A00"_s, u"#0A1400"_s, u"#CCFF66"_s, u"#88CC00"_s,
          {
            variant(u"A"_s, u"#AAFF00"_s, u"#040A00"_s, u"#0A1400"_s, u"#CCFF66"_s, u"#88CC00"_s, u"#4E279B"_s, u"#EDE9F7"_s, u"#D2E9A5"_s),
            variant(u"B"_s, u"#AAFF00"_s, u"#0D0026"_s, u"#11022E"_s, u"#CCFF66"_s, u"#88CC00"_s, u"#56721D"_s, u"#F2F7E9"_s, u"#F2F7E9"_s),
            variant(u"C"_s, u"#AAFF00"_s, u"#002E10"_s, u"#033515"_s, u"#CCFF66"_s, u"#88CC00"_s, u"#4E279B"_s, u"#EDE9F7"_s, u"#D2E9A5"_s),
          }),
        theme(u"flamingo"_s, u"Rouge"_s, u"#FF1177"_s, u"#140008"_s, u"#280010"_s, u"#FF80BB"_s, u"#CC0055"_s,
          {
            variant(u"A"_s, u"#FF1177"_s, u"#140008"_s, u"#280010"_s, u"#FF80BB"_s, u"#CC0055"_s, u"#1F7A53"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#FF1177"_s, u"#002616"_s, u"#033721"_s, u"#FF80BB"_s, u"#E0005D"_s, u"#9B2759"_s, u"#F7E9EF"_s, u"#A5E9CC"_s),
            variant(u"C"_s, u"#FF1177"_s, u"#2E1B00"_s, u"#3F2603"_s, u"#FF80BB"_s, u"#E0005D"_s, u"#1F7A53"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"hypersun"_s, u"Eclipse"_s, u"#FFE600"_s, u"#0F0C00"_s, u"#1F1800"_s, u"#FFF480"_s, u"#CCBB00"_s,
          {
            variant(u"A"_s, u"#FFE600"_s, u"#0F0C00"_s, u"#1F1800"_s, u"#FFF480"_s, u"#CCBB00"_s, u"#27329B"_s, u"#E9EAF7"_s, u"#E9E2A5"_s),
            variant(u"B"_s, u"#FFE600"_s, u"#000426"_s, u"#030733"_s, u"#FFF480"_s, u"#CCBB00"_s, u"#726A1D"_s, u"#F7F5E9"_s, u"#F7F5E9"_s),
            variant(u"C"_s, u"#FFE600"_s, u"#042E00"_s, u"#073B03"_s, u"#FFF480"_s, u"#CCBB00"_s, u"#27329B"_s, u"#E9EAF7"_s, u"#E9E2A5"_s),
          }),
        theme(u"polar_dawn"_s, u"Polar"_s, u"#5E81AC"_s, u"#F4F7FB"_s, u"#FFFFFF"_s, u"#2E3440"_s, u"#5A6B82"_s,
          {
            variant(u"A"_s, u"#5E81AC"_s, u"#F4F7FB"_s, u"#FFFFFF"_s, u"#2E3440"_s, u"#5A6B82"_s, u"#86653C"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"B"_s, u"#5E81AC"_s, u"#FBF8F4"_s, u"#FCFAF8"_s, u"#2E3440"_s, u"#5A6B82"_s, u"#3C5D86"_s, u"#E9EFF7"_s, u"#E3CAAB"_s),
            variant(u"C"_s, u"#5E81AC"_s, u"#F8F4FB"_s, u"#FAF8FC"_s, u"#2E3440"_s, u"#5A6B82"_s, u"#86653C"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
          }),
        theme(u"sage_light"_s, u"Sage"_s, u"#6A8A4F"_s, u"#EEF0E5"_s, u"#F7F8EF"_s, u"#33402C"_s, u"#5E6B52"_s,
          {
            variant(u"A"_s, u"#6A8A4F"_s, u"#EEF0E5"_s, u"#F7F8EF"_s, u"#33402C"_s, u"#5E6B52"_s, u"#643C86"_s, u"#F0E9F7"_s, u"#C5E3AB"_s),
            variant(u"B"_s, u"#6A8A4F"_s, u"#EBE5F0"_s, u"#F4F1F6"_s, u"#33402C"_s, u"#5E6B52"_s, u"#547836"_s, u"#FFFFFF"_s, u"#FFFFFF"_s),
            variant(u"C"_s, u"#6A8A4F"_s, u"#E5F0EB"_s, u"#F1F6F4"_s, u"#33402C"_s, u"#5E6B52"_s, u"#643C86"_s, u"#F0E9F7"_s, u"#C5E3AB"_s),
          }),
        theme(u"sunny"_s, u"Sunny"_s, u"#F7CDB5"_s, u"#4D6A7B"_s, u"#3F596A"_s, u"#F8E7D4"_s, u"#C5C2B9"_s,
          {
            variant(u"A"_s, u"#F7CDB5"_s, u"#4D6A7B"_s, u"#3F596A"_s, u"#F8E7D4"_s, u"#C5C2B9"_s, u"#D4633B"_s, u"#FFF4E8"_s, u"#FFF4E8"_s),
            variant(u"B"_s, u"#D4633B"_s, u"#F8E7D4"_s, u"#EFD6BE"_s, u"#263A47"_s, u"#4D6A7B"_s, u"#4D6A7B"_s, u"#F8E7D4"_s, u"#F2A27F"_s),
            variant(u"C"_s, u"#F8E7D4"_s, u"#D4633B"_s, u"#B9532F"_s, u"#FFF4E8"_s, u"#F6D3BD"_s, u"#4D6A7B"_s, u"#F8E7D4"_s, u"#F8E7D4"_s),
          }),
    };
}

}  // namespace

// Returns the same list object on each call, so the reference stays valid until static objects are
// destroyed at program exit, and entries keep their addresses and order throughout. The list is
// const: a caller that wants to alter a theme has to work on a copy. Such a copy is cheap at
// first, because QList shares its data between copies and duplicates it only when one of them is
// modified.
const QList<AppTheme>& AppTheme::builtInThemes()
{
    // The list is built on the first call, not at program start, so other static objects may ask
    // for themes during their own initialisation without depending on the order in which source
    // files are initialised. C++ guarantees that the initialiser runs once even if several threads
    // arrive together; the others wait until it has finished. Later calls skip the construction
    // entirely.
    static const QList<AppTheme> catalogue = makeCatalogue();
    // This can be returned by reference only because the list is static; a plain local would be
    // gone as soon as the function returned.
    return catalogue;
}

}  // namespace sondrel
