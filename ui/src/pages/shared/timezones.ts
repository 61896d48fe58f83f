// Time zones of the pages: the IANA table the reports resolve the user's zone by, and the
// GMT table of the profile's picker. Entries are kept as compact text and expanded once.

const IANA_GROUPS: [string, string][] = [
  ["America", "AG:America/Antigua AR:America/Argentina/Buenos_Aires BS:America/Nassau BB:America/Barbados BZ:America/Belize BO:America/La_Paz BR:America/Sao_Paulo CA:America/Halifax CA:America/Winnipeg CA:America/Toronto CA:America/Edmonton CA:America/St_Johns CA:America/Vancouver CL:America/Santiago CO:America/Bogota CR:America/Costa_Rica CU:America/Havana US:America/New_York US:America/Chicago US:America/Denver US:America/Los_Angeles MX:America/Mexico_City VE:America/Caracas DM:America/Dominica DO:America/Santo_Domingo EC:America/Guayaquil SV:America/El_Salvador GD:America/Grenada GT:America/Guatemala GY:America/Guyana HT:America/Port-au-Prince HN:America/Tegucigalpa JM:America/Jamaica NI:America/Managua PA:America/Panama PY:America/Asuncion PE:America/Lima KN:America/St_Kitts LC:America/St_Lucia VC:America/St_Vincent SR:America/Paramaribo TT:America/Port_of_Spain UY:America/Montevideo"],
  ["Asia", "AF:Asia/Kabul AM:Asia/Yerevan AZ:Asia/Baku BH:Asia/Bahrain BD:Asia/Dhaka BT:Asia/Thimphu BN:Asia/Brunei KH:Asia/Phnom_Penh CN:Asia/Shanghai CY:Asia/Nicosia GE:Asia/Tbilisi IN:Asia/Kolkata ID:Asia/Jakarta IR:Asia/Tehran IQ:Asia/Baghdad IL:Asia/Jerusalem JP:Asia/Tokyo JO:Asia/Amman KW:Asia/Kuwait KG:Asia/Bishkek LA:Asia/Vientiane LB:Asia/Beirut MY:Asia/Kuala_Lumpur MV:Indian/Maldives MN:Asia/Ulaanbaatar MM:Asia/Yangon NP:Asia/Kathmandu KP:Asia/Pyongyang OM:Asia/Muscat PK:Asia/Karachi PH:Asia/Manila QA:Asia/Qatar SA:Asia/Riyadh SG:Asia/Singapore KR:Asia/Seoul LK:Asia/Colombo SY:Asia/Damascus TW:Asia/Taipei TJ:Asia/Dushanbe TH:Asia/Bangkok TL:Asia/Dili TM:Asia/Ashgabat AE:Asia/Dubai UZ:Asia/Tashkent VN:Asia/Ho_Chi_Minh YE:Asia/Aden KZ:Asia/Almaty PS:Asia/Gaza"],
  ["Europe", "AL:Europe/Tirane AT:Europe/Vienna BY:Europe/Minsk BE:Europe/Brussels BG:Europe/Sofia HR:Europe/Zagreb CZ:Europe/Prague DK:Europe/Copenhagen EE:Europe/Tallinn FI:Europe/Helsinki FR:Europe/Paris DE:Europe/Berlin GR:Europe/Athens HU:Europe/Budapest IS:Atlantic/Reykjavik IE:Europe/Dublin IT:Europe/Rome LV:Europe/Riga LT:Europe/Vilnius NL:Europe/Amsterdam NO:Europe/Oslo PL:Europe/Warsaw PT:Europe/Lisbon RO:Europe/Bucharest RU:Europe/Moscow ES:Europe/Madrid SE:Europe/Stockholm CH:Europe/Zurich TR:Europe/Istanbul UA:Europe/Kiev GB:Europe/London AD:Europe/Andorra BA:Europe/Sarajevo LI:Europe/Vaduz LU:Europe/Luxembourg MT:Europe/Malta MD:Europe/Chisinau MC:Europe/Monaco ME:Europe/Podgorica MK:Europe/Skopje SM:Europe/San_Marino RS:Europe/Belgrade SK:Europe/Bratislava SI:Europe/Ljubljana"],
  ["Africa", "DZ:Africa/Algiers AO:Africa/Luanda BJ:Africa/Porto-Novo BW:Africa/Gaborone BF:Africa/Ouagadougou BI:Africa/Bujumbura CM:Africa/Douala CV:Atlantic/Cape_Verde EG:Africa/Cairo ET:Africa/Addis_Ababa GH:Africa/Accra KE:Africa/Nairobi LY:Africa/Tripoli MA:Africa/Casablanca NG:Africa/Lagos ZA:Africa/Johannesburg SD:Africa/Khartoum TZ:Africa/Dar_es_Salaam TN:Africa/Tunis UG:Africa/Kampala CF:Africa/Bangui KM:Indian/Comoro CG:Africa/Brazzaville CD:Africa/Kinshasa CI:Africa/Abidjan DJ:Africa/Djibouti GQ:Africa/Malabo ER:Africa/Asmara SZ:Africa/Mbabane GA:Africa/Libreville GM:Africa/Banjul GN:Africa/Conakry GW:Africa/Bissau LS:Africa/Maseru LR:Africa/Monrovia MG:Indian/Antananarivo MW:Africa/Blantyre ML:Africa/Bamako MR:Africa/Nouakchott MU:Indian/Mauritius MZ:Africa/Maputo NA:Africa/Windhoek NE:Africa/Niamey RW:Africa/Kigali ST:Africa/Sao_Tome SN:Africa/Dakar SC:Indian/Mahe SL:Africa/Freetown SO:Africa/Mogadishu SS:Africa/Juba TG:Africa/Lome ZM:Africa/Lusaka ZW:Africa/Harare"],
  ["Oceania", "AU:Australia/Sydney AU:Australia/Adelaide AU:Australia/Perth NZ:Pacific/Auckland FJ:Pacific/Fiji KI:Pacific/Kiritimati MH:Pacific/Majuro FM:Pacific/Pohnpei NR:Pacific/Nauru PW:Pacific/Palau PG:Pacific/Port_Moresby WS:Pacific/Apia SB:Pacific/Guadalcanal TV:Pacific/Funafuti VU:Pacific/Efate TO:Pacific/Tongatapu"],
];

const GMT_GROUPS: [string, string][] = [
  ["America", "Antigua and Barbuda AG GMT-4;Argentina AR GMT-3;Bahamas BS GMT-5;Barbados BB GMT-4;Belize BZ GMT-6;Bolivia BO GMT-4;Brazil (Brasília Time) BR GMT-3;Canada (Atlantic Time) CA GMT-4;Canada (Central Time) CA GMT-6;Canada (Eastern Time) CA GMT-5;Canada (Mountain Time) CA GMT-7;Canada (Newfoundland Time) CA GMT-3:30;Canada (Pacific Time) CA GMT-8;Chile (Santiago) CL GMT-4;Colombia CO GMT-5;Costa Rica CR GMT-6;Cuba CU GMT-5;Dominica DM GMT-4;Dominican Republic DO GMT-4;Ecuador EC GMT-5;El Salvador SV GMT-6;Grenada GD GMT-4;Guatemala GT GMT-6;Guyana GY GMT-4;Haiti HT GMT-5;Honduras HN GMT-6;Jamaica JM GMT-5;Mexico (Central Time) MX GMT-6;Mexico (Mountain Time) MX GMT-7;Mexico (Pacific Time) MX GMT-8;Nicaragua NI GMT-6;Panama PA GMT-5;Paraguay PY GMT-4;Peru PE GMT-5;Saint Kitts and Nevis KN GMT-4;Saint Lucia LC GMT-4;Saint Vincent and the Grenadines VC GMT-4;Suriname SR GMT-3;Trinidad and Tobago TT GMT-4;United States (Central Time) US GMT-6;United States (Eastern Time) US GMT-5;United States (Mountain Time) US GMT-7;United States (Pacific Time) US GMT-8;Uruguay UY GMT-3;Venezuela VE GMT-4"],
  ["Africa", "Algeria DZ GMT+1;Angola AO GMT+1;Benin BJ GMT+1;Botswana BW GMT+2;Burkina Faso BF GMT+0;Burundi BI GMT+2;Cameroon CM GMT+1;Cape Verde CV GMT-1;Central African Republic CF GMT+1;Chad TD GMT+1;Comoros KM GMT+3;Democratic Republic of the Congo CD GMT+1;Djibouti DJ GMT+3;Egypt EG GMT+2;Equatorial Guinea GQ GMT+1;Eritrea ER GMT+3;Eswatini SZ GMT+2;Ethiopia ET GMT+3;Gabon GA GMT+1;Gambia GM GMT+0;Ghana GH GMT+0;Guinea GN GMT+0;Guinea-Bissau GW GMT+0;Ivory Coast CI GMT+0;Kenya KE GMT+3;Lesotho LS GMT+2;Liberia LR GMT+0;Libya LY GMT+2;Madagascar MG GMT+3;Malawi MW GMT+2;Mali ML GMT+0;Mauritania MR GMT+0;Mauritius MU GMT+4;Morocco MA GMT+1;Mozambique MZ GMT+2;Namibia NA GMT+2;Niger NE GMT+1;Nigeria NG GMT+1;Republic of the Congo CG GMT+1;Rwanda RW GMT+2;Sao Tome and Principe ST GMT+0;Senegal SN GMT+0;Seychelles SC GMT+4;Sierra Leone SL GMT+0;Somalia SO GMT+3;South Africa ZA GMT+2;South Sudan SS GMT+3;Sudan SD GMT+2;Tanzania TZ GMT+3;Togo TG GMT+0;Tunisia TN GMT+1;Uganda UG GMT+3;Zambia ZM GMT+2;Zimbabwe ZW GMT+2"],
  ["Asia", "Afghanistan AF GMT+4:30;Armenia AM GMT+4;Azerbaijan AZ GMT+4;Bahrain BH GMT+3;Bangladesh BD GMT+6;Bhutan BT GMT+6;Brunei BN GMT+8;Cambodia KH GMT+7;China CN GMT+8;Cyprus CY GMT+2;Georgia GE GMT+4;India IN GMT+5:30;Indonesia ID GMT+7;Iran IR GMT+3:30;Iraq IQ GMT+3;Israel IL GMT+2;Japan JP GMT+9;Jordan JO GMT+2;Kuwait KW GMT+3;Kyrgyzstan KG GMT+6;Laos LA GMT+7;Lebanon LB GMT+2;Malaysia MY GMT+8;Maldives MV GMT+5;Mongolia MN GMT+8;Myanmar MM GMT+6:30;Nepal NP GMT+5:45;North Korea KP GMT+8:30;Oman OM GMT+4;Pakistan PK GMT+5;Philippines PH GMT+8;Qatar QA GMT+3;Saudi Arabia SA GMT+3;Singapore SG GMT+8;South Korea KR GMT+9;Sri Lanka LK GMT+5:30;Syria SY GMT+2;Taiwan TW GMT+8;Tajikistan TJ GMT+5;Thailand TH GMT+7;Timor-Leste TL GMT+9;Turkmenistan TM GMT+5;United Arab Emirates AE GMT+4;Uzbekistan UZ GMT+5;Vietnam VN GMT+7;Yemen YE GMT+3"],
  ["Europe", "Albania AL GMT+1;Andorra AD GMT+1;Austria AT GMT+1;Belarus BY GMT+3;Belgium BE GMT+1;Bosnia and Herzegovina BA GMT+1;Bulgaria BG GMT+2;Croatia HR GMT+1;Czech Republic CZ GMT+1;Denmark DK GMT+1;Estonia EE GMT+2;Finland FI GMT+2;France FR GMT+1;Germany DE GMT+1;Greece GR GMT+2;Hungary HU GMT+1;Iceland IS GMT+0;Ireland IE GMT+0;Italy IT GMT+1;Kosovo XK GMT+1;Latvia LV GMT+2;Liechtenstein LI GMT+1;Lithuania LT GMT+2;Luxembourg LU GMT+1;Malta MT GMT+1;Moldova MD GMT+2;Monaco MC GMT+1;Montenegro ME GMT+1;Netherlands NL GMT+1;North Macedonia MK GMT+1;Norway NO GMT+1;Poland PL GMT+1;Portugal PT GMT+0;Romania RO GMT+2;Russia (Moscow) RU GMT+3;San Marino SM GMT+1;Serbia RS GMT+1;Slovakia SK GMT+1;Slovenia SI GMT+1;Spain ES GMT+1;Sweden SE GMT+1;Switzerland CH GMT+1;Turkey TR GMT+3;Ukraine UA GMT+2;United Kingdom GB GMT+0;Vatican City VA GMT+1"],
  ["Oceania", "Australia (Central Standard Time) AU GMT+9:30;Australia (Eastern Standard Time) AU GMT+10;Australia (Western Standard Time) AU GMT+8;Fiji FJ GMT+12;Kiribati (Line Islands) KI GMT+14;Marshall Islands MH GMT+12;Micronesia (Pohnpei) FM GMT+11;Nauru NR GMT+12;New Zealand NZ GMT+12;Palau PW GMT+9;Papua New Guinea PG GMT+10;Samoa WS GMT+13;Solomon Islands SB GMT+11;Tuvalu TV GMT+12;Vanuatu VU GMT+11"],
];

const stripToAlnum = (text: string) => text.replace(/[^A-Za-z0-9]/g, "");

export interface IanaZone {
  id: string;
  continent: string;
  code: string;
  zone: string;
}

export const IANA_ZONES: IanaZone[] = IANA_GROUPS.flatMap(([continent, text]) =>
  text.split(" ").map((entry, index) => {
    const [code, zone] = entry.split(":") as [string, string];
    return { id: `${continent}-${code}-${stripToAlnum(zone)}-${index}`, continent, code, zone };
  }),
);

export interface GmtZone {
  id: string;
  continent: string;
  name: string;
  code: string;
  offset: string;
  flag: string;
}

// The flag emoji of a two-letter country code.
export const flagOf = (code: string) =>
  String.fromCodePoint(...[...code.toUpperCase()].map((c) => 0x1f1e6 + c.charCodeAt(0) - 65));

export const GMT_ZONES: GmtZone[] = GMT_GROUPS.flatMap(([continent, text]) =>
  text.split(";").map((entry, index) => {
    const words = entry.trim().split(" ");
    const offset = words.pop()!;
    const code = words.pop()!;
    const name = words.join(" ");
    return { id: `${continent}-${code}-${stripToAlnum(offset)}-${index}`, continent, name, code, offset, flag: flagOf(code) };
  }),
);

export const GMT_CONTINENTS = GMT_GROUPS.map(([continent]) => continent);

export function isTimeZone(name: string): boolean {
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: name });
    return true;
  } catch {
    return false;
  }
}

export const FALLBACK_ZONE = "Asia/Kolkata";

// The IANA zone of the user's time-zone value: the table entry with that id, else the value
// when it names a zone, else Asia/Kolkata.
export function resolveTimeZone(value: unknown): string {
  const text = typeof value === "string" ? value.trim() : "";
  if (!text) return FALLBACK_ZONE;
  const entry = IANA_ZONES.find((z) => z.id === text);
  if (entry) return entry.zone;
  return isTimeZone(text) ? text : FALLBACK_ZONE;
}

const fold = (text: string) =>
  text
    .trim()
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "");

// Entries whose "name offset code" text begins with the search text (accents and case
// ignored); an empty search keeps all.
export function searchGmtZones(search: string, zones = GMT_ZONES): GmtZone[] {
  const wanted = fold(search);
  if (!wanted) return zones;
  return zones.filter((z) => fold(`${z.name} ${z.offset} ${z.code}`).startsWith(wanted));
}

// The picker's entry when its value names none: the India entry on a system in an Asian
// zone, else the first entry.
export function defaultGmtZone(systemZone = Intl.DateTimeFormat().resolvedOptions().timeZone): GmtZone {
  if (systemZone.startsWith("Asia")) return GMT_ZONES.find((z) => z.id === "Asia-IN-GMT530-11")!;
  return GMT_ZONES[0]!;
}

interface WallClock {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
}

// The wall-clock reading of an instant in a zone.
export function wallClock(ms: number, zone: string): WallClock {
  const parts = new Intl.DateTimeFormat("en-US", {
    timeZone: zone,
    hourCycle: "h23",
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    second: "2-digit",
  }).formatToParts(new Date(ms));
  const get = (type: string) => Number(parts.find((p) => p.type === type)?.value ?? 0);
  return { year: get("year"), month: get("month"), day: get("day"), hour: get("hour") % 24, minute: get("minute"), second: get("second") };
}

// Unix seconds of a wall-clock time ("YYYY-MM-DD", "HH:MM") in a zone: start from the UTC
// instant of the same reading and correct it by the zone's difference, at most three times.
export function wallClockToUnix(date: string, time: string, zone: string): number {
  const [y, mo, d] = date.split("-").map(Number) as [number, number, number];
  const [h, mi] = time.split(":").map(Number) as [number, number];
  const wanted = Date.UTC(y, mo - 1, d, h, mi);
  let instant = wanted;
  for (let i = 0; i < 3; i += 1) {
    const w = wallClock(instant, zone);
    const written = Date.UTC(w.year, w.month - 1, w.day, w.hour, w.minute, w.second);
    const diff = wanted - written;
    if (Math.abs(diff) < 6000) break;
    instant += diff;
  }
  return Math.floor(instant / 1000);
}

// The calendar date (YYYY-MM-DD) of an instant in a zone.
export function dateInZone(ms: number, zone: string): string {
  const w = wallClock(ms, zone);
  return `${w.year}-${String(w.month).padStart(2, "0")}-${String(w.day).padStart(2, "0")}`;
}
