#include "disc/manufacturer.h"

#include <algorithm>
#include <array>
#include <utility>

namespace orvane::disc {

namespace {

// Lead-in start times are handed out per maker; the key keeps minute and
// second whole and the tens digit of the frame. Some makers appear twice,
// once in each of the two ranges, and a few under two different spellings:
// every text is kept exactly as it is registered.
struct Entry {
  std::int32_t key;
  std::string_view name;
};

constexpr std::array<Entry, 91> kManufacturers = {{
    {97150, "!~TDK Corp.~!"},
    {97152, "!~Mitsubishi Chemical. Corp.~!"},
    {97214, "Optical Disk Manufacturing Equipment"},
    {97215, "~Sound Sound Multi-Media Dev. Ltd~"},
    {97220, "~Woongjin Media Corp.~"},
    {97221, "~Seantram Tech. Inc.~"},
    {97223, "~Eximpo~"},
    {97224, "~CIS Tech. Inc.~"},
    {97226, "!~Acer Media Tech.~!"},
    {97227, "Acer Media Tech."},
    {97230, "~Matsushita Electric Industrial Co. Ltd.~"},
    {97231, "Doremi Media Co. Ltd."},
    {97232, "~Nacar Media Srl.~"},
    {97233, "~Audio Distributors Co. Ltd.~"},
    {97235, "~Optrom Inc.~"},
    {97236, "Customer Pressing Oosterhout"},
    {97240, "Tayio Yuden Co. Ltd."},
    {97241, "Sony Corp."},
    {97242, "~Computer Support Italy s.r.l.~"},
    {97243, "~Unitech Japan Inc.~"},
    {97244, "~Kdg Mediatech AG~"},
    {97245, "~Guann Yinn Co. Ltd.~"},
    {97246, "~Harmonic Hall Optical Disk Ltd.~"},
    {97252, "Hitachi Maxell Ltd."},
    {97253, "~Infodisk Tech. Co. Ltd.~"},
    {97255, "~AMS Tech. Inc.~"},
    {97256, "Xcitek Inc."},
    {97260, "Fornet International Pte Ltd."},
    {97261, "PosTech Corp."},
    {97262, "SKC Co. Ltd."},
    {97263, "~Optical Disk Corp.~"},
    {97264, "Fuji Photo Film Co. Ltd."},
    {97265, "Lead Data Inc."},
    {97266, "CMC Magnetics Corp."},
    {97270, "~Digital Storage Technology Co. Ltd.~"},
    {97271, "Plasmon Data Systems Ltd."},
    {97272, "Princo Co."},
    {97273, "Pioneer Video Corp."},
    {97274, "Kodak Japan Ltd."},
    {97275, "Mitsui Chemicals Inc."},
    {97276, "Ricoh Co. Ltd."},
    {97280, "~OptiMe.S.SpA~"},
    {97281, "Gigastorage Corp."},
    {97282, "Multimedia Masters & Machinary SA"},
    {97283, "Auvistar Industry Co. Ltd"},
    {97284, "King Pro MediaTek Inc."},
    {97285, "~Delphi Tech. Inc.~"},
    {97286, "~Friendly CD-Tek Co.~"},
    {97290, "Taeil Media Co. Ltd."},
    {97291, "~Vanguard Disk Inc.~"},
    {97293, "~Hile Optical Disk Tech. Corp.~"},
    {97301, "~CDA Datentrager Albrechts GmbH.~"},
    {97310, "Ritec Co."},
    {97313, "~Grand Advance Tech. Ltd.~"},
    {97320, "TDK Corp."},
    {97321, "Prodisk Tech. Inc."},
    {97342, "Mitsubishi Chemical. Corp."},
    {97450, "Fornet International Pte Ltd."},
    {97451, "~Unitech Japan Inc.~"},
    {97452, "!~Acer Media Tech.~!"},
    {97454, "~CIS Tech. Inc.~"},
    {97455, "~Guann Yinn Co. Ltd.~"},
    {97456, "Xcitek Inc."},
    {97460, "Tayio Yuden Co. Ltd."},
    {97462, "Multimedia Masters & Machinary SA"},
    {97463, "~Computer Support Italy s.r.l."},
    {97465, "Auvistar Industry Co. Ltd"},
    {97466, "CMC Magnetics Corp."},
    {97471, "Hitachi Maxell Ltd."},
    {97472, "Princo Co."},
    {97474, "PosTech Corp."},
    {97475, "Ritec Co."},
    {97476, "~Prodisk Tech. Inc.~"},
    {97480, "Ricoh Co. Ltd."},
    {97481, "Kodak Japan Ltd."},
    {97482, "Plasmon Data Systems Ltd."},
    {97483, "Pioneer Video Corp."},
    {97484, "~Digital Storage Technology Co. Ltd.~"},
    {97485, "Mitsui Chemicals Inc."},
    {97486, "Lead Data Inc."},
    {97490, "TDK Corp."},
    {97491, "Gigastorage Corp."},
    {97492, "~King Pro Mediatek Inc.~"},
    {97493, "~OptiMe.S.SpA~"},
    {97496, "~Matsushita Electric Industrial Co. Ltd.~"},
    {97501, "~Vanguard Disk Inc.~"},
    {97502, "Mitsubishi Chemical. Corp."},
    {97503, "~CDA Datentrager Albrechts GmbH.~"},
    {97511, "~Grand Advance Tech. Ltd.~"},
    {97512, "~Infodisk Tech. Co. Ltd.~"},
    {97515, "~Hile Optical Disk Tech. Corp.~"},
}};

static_assert(std::ranges::is_sorted(kManufacturers, {}, &Entry::key));
static_assert(std::ranges::adjacent_find(kManufacturers, {}, &Entry::key) == kManufacturers.end());

}  // namespace

std::string_view ManufacturerName(std::int32_t key) {
  const auto it = std::ranges::lower_bound(kManufacturers, key, {}, &Entry::key);
  return it != kManufacturers.end() && it->key == key ? it->name : "Not registered";
}

}  // namespace orvane::disc
