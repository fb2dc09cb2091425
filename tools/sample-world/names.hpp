/*
 * Supplies constant data and no functions: arrays of string views over literals, fixed at compile
 * time and valid for the whole run. Larger names are meant to be put together from the smaller
 * lists, which is why some entries are empty or carry their own underscore or space. Several
 * tables are tied by position alone: creature_words follows creatures, and tier_words follows the
 * locales array. The array sizes are spelled out, so a surplus entry fails to compile, while a
 * shortfall compiles and leaves blank entries at the end.
 */
#pragma once
// Word tables of the invented world: the compared event and operation names at their codes, item nouns
// with their English and French names, tier words in every locale, and the parts of place names.

#include <array>
#include <cstdint>
#include <string_view>

#include "world.hpp"

namespace tq::sample_world::names {

// One row of a code table. Rows stand in ascending code order but with gaps, so a code is not an
// index: the event at index 3 has code 19. Events and operations are separate number ranges; 73 is
// ChatMessage among the events and FarmableHarvest among the operations, so a code means nothing
// until it is known which table it belongs to.
struct Coded {
    std::int64_t code;
    std::string_view name;
};

/// Event names that the program compares, at the codes the game uses for them.
inline constexpr std::array<Coded, 43> compared_events{{
    {1, "Leave"},
    {6, "HealthUpdate"},
    {7, "HealthUpdates"},
    {19, "CastSpell"},
    {26, "InventoryPutItem"},
    {28, "InventoryState"},
    {29, "NewCharacter"},
    {30, "NewEquipmentItem"},
    {32, "NewSimpleItem"},
    {45, "NewBuilding"},
    {61, "HarvestFinished"},
    {62, "TakeSilver"},
    {71, "CraftItemFinished"},
    {73, "ChatMessage"},
    {82, "UpdateFame"},
    {84, "UpdateReSpecPoints"},
    {87, "UpdateStanding"},
    {88, "Respawn"},
    {90, "CharacterEquipmentChanged"},
    {98, "NewLoot"},
    {99, "AttachItemContainer"},
    {100, "DetachItemContainer"},
    {123, "NewMob"},
    {150, "FullAchievementInfo"},
    {163, "KilledPlayer"},
    {164, "Died"},
    {165, "KnockedDown"},
    {185, "DuelStarted"},
    {186, "DuelEnded"},
    {200, "FarmableObjectInfo"},
    {230, "PartyJoined"},
    {231, "PartyDisbanded"},
    {232, "PartyPlayerJoined"},
    {234, "PartyPlayerLeft"},
    {278, "OtherGrabbedLoot"},
    {291, "JournalGotFull"},
    {362, "TolvaneJournalAchievementCompleted"},
    {392, "NewLootChest"},
    {446, "UpdateInfamy"},
    {496, "MightAndFavorReceivedEvent"},
    {518, "FestivitiesUpdate"},
    {600, "JournalAchievementProgressUpdate"},
    {601, "JournalClaimableRewardUpdate"},
}};

/// Operation names that the program compares (requests and responses share them).
inline constexpr std::array<Coded, 24> compared_operations{{
    {2, "Join"},
    {17, "GetGameServerByCluster"},
    {39, "InventoryMoveGivenItems"},
    {41, "ChangeCluster"},
    {73, "FarmableHarvest"},
    {79, "AuctionCreateOffer"},
    {80, "AuctionCreateRequest"},
    {81, "AuctionGetOffers"},
    {82, "AuctionGetRequests"},
    {83, "AuctionBuyOffer"},
    {84, "AuctionAbortAuction"},
    {85, "AuctionModifyAuction"},
    {89, "AuctionGetFinishedAuctions"},
    {92, "AuctionGetMyOpenOffers"},
    {93, "AuctionGetMyOpenRequests"},
    {94, "AuctionGetMyOpenAuctions"},
    {95, "AuctionGetItemAverageStats"},
    {144, "GetCharacterSteamAchievements"},
    {174, "GetMailInfos"},
    {176, "ReadMail"},
    {197, "GetClusterMapInfo"},
    {218, "GetIslandInfos"},
    {250, "GoldMarketGetAverageInfo"},
    {315, "AuctionSellSpecificItemRequest"},
}};

/// Words that invented message names are made of.
inline constexpr std::array<std::string_view, 48> message_verbs{
    "Update", "Request", "Change",  "Set",    "Get",     "Start",  "Stop",     "Open",   "Close",  "Claim",
    "Send",   "Accept",  "Decline", "Cancel", "Finish",  "Begin",  "Enter",    "Exit",   "Toggle", "Sync",
    "Report", "Confirm", "Reset",   "Select", "Assign",  "Remove", "Add",      "Move",   "Split",  "Merge",
    "Repair", "Upgrade", "Invite",  "Kick",   "Promote", "Demote", "Register", "Unlock", "Lock",   "Rename",
    "Track",  "Untrack", "Vote",    "Queue",  "Leave",   "Ping",   "Refresh",  "Mark",
};
// The words are capitalised and hold no spaces, so they can be run together in the style of the
// compared names, as in "Update" + "Guild" = "UpdateGuild". With 48 verbs, 64 nouns and 16 tails
// there are 49152 combinations of one word from each list.
inline constexpr std::array<std::string_view, 64> message_nouns{
    "Guild",      "Alliance", "Mount",   "Banner",  "Territory", "Siege",   "Outpost", "Portal",
    "Wardrobe",   "Vanity",   "Emote",   "Mailbox", "Bank",      "Vault",   "Tab",     "Laborer",
    "Contract",   "Bounty",   "Mission", "Quest",   "Reward",    "Season",  "Ladder",  "Rank",
    "Title",      "Badge",    "Friend",  "Ignore",  "Whisper",   "Channel", "Marker",  "Waypoint",
    "Cart",       "Wagon",    "Caravan", "Escort",  "Beacon",    "Shrine",  "Totem",   "Relic",
    "Rune",       "Sigil",    "Crest",   "Forge",   "Loom",      "Tannery", "Mill",    "Smelter",
    "Kitchen",    "Workshop", "Station", "Upkeep",  "Tax",       "Ledger",  "Decree",  "Council",
    "Expedition", "Camp",     "Tent",    "Lantern", "Compass",   "Map",     "Chart",   "Beastmaster",
};
// The first tail is empty and stands for a name that ends with its noun: "UpdateGuild" beside
// "UpdateGuildInfo". "Request" is also among the verbs, so a word alone doesn't tell which list it
// came from.
inline constexpr std::array<std::string_view, 16> message_tails{
    "",         "Info",     "Data",  "State",        "List",    "Result", "Status",  "Details",
    "Settings", "Progress", "Event", "Notification", "Request", "Answer", "Changed", "Ready",
};

// One kind of item before tier or style is added. Names are held in English and French only,
// though tier_words covers every locale, so code that names an item in another language has to
// settle on one of these two nouns or find one elsewhere.
struct Noun {
    std::string_view category;
    // Finer group within the category. It may repeat the category, as for capes and bags, and
    // several rows may share one, as the potions do.
    std::string_view subcategory;
    // The id without a tier, different in every row. Compare it whole: "CARROT" also occurs inside
    // "FARM_CARROT_SEED". It may start with a digit, as "2H_BOW" does, and the journals come as
    // two rows that differ in the ending _EMPTY or _FULL.
    std::string_view base;
    std::string_view en;
    std::string_view fr;
};

/// Items that take part in the world's rules come first: consumables (their buffs), farm buildings,
/// resources, journals; then the gear.
inline constexpr std::array<Noun, 74> nouns{{
    {"consumables", "potion", "POTION_HEAL", "Healing Potion", "Potion de soin"},
    {"consumables", "potion", "POTION_ENERGY", "Energy Potion", "Potion d'énergie"},
    {"consumables", "potion", "POTION_RESISTANCE", "Resistance Potion", "Potion de résistance"},
    {"consumables", "potion", "POTION_STONESKIN", "Stoneskin Potion", "Potion de peau de pierre"},
    {"consumables", "potion", "POTION_SWIFTNESS", "Swiftness Potion", "Potion de célérité"},
    {"consumables", "food", "MEAL_STEW", "Stew", "Ragoût"},
    {"consumables", "food", "MEAL_SOUP", "Soup", "Soupe"},
    {"consumables", "food", "MEAL_PIE", "Pie", "Tourte"},
    {"consumables", "food", "MEAL_OMELETTE", "Omelette", "Omelette"},
    {"consumables", "food", "MEAL_ROAST", "Roast", "Rôti"},
    {"consumables", "food", "MEAL_SANDWICH", "Sandwich", "Sandwich"},
    {"farming", "farmbuildings", "KENNEL", "Kennel", "Chenil"},
    {"farming", "farmbuildings", "PASTURE", "Pasture", "Pâturage"},
    {"farming", "farmbuildings", "FARMHOUSE", "Farmhouse", "Ferme"},
    {"farming", "farmbuildings", "HERBGARDEN", "Herb Garden", "Jardin d'herbes"},
    {"farming", "seeds", "FARM_CARROT_SEED", "Carrot Seeds", "Graines de carotte"},
    {"farming", "seeds", "FARM_WHEAT_SEED", "Wheat Seeds", "Graines de blé"},
    {"farming", "produce", "CARROT", "Carrots", "Carottes"},
    {"farming", "produce", "WHEAT", "Sheaf of Wheat", "Gerbe de blé"},
    {"farming", "animals", "FARM_CHICKEN_BABY", "Chick", "Poussin"},
    {"farming", "animals", "FARM_HORSE_BABY", "Foal", "Poulain"},
    {"gathering", "wood", "WOOD", "Logs", "Bûches"},
    {"gathering", "ore", "ORE", "Ore", "Minerai"},
    {"gathering", "fiber", "FIBER", "Fiber", "Fibres"},
    {"gathering", "hide", "HIDE", "Hide", "Peau"},
    {"gathering", "rock", "ROCK", "Stone", "Pierre"},
    {"gathering", "tools", "TOOL_PICK", "Pickaxe", "Pioche"},
    {"gathering", "tools", "TOOL_AXE", "Lumber Axe", "Hache de bûcheron"},
    {"crafting", "refinedresources", "PLANKS", "Planks", "Planches"},
    {"crafting", "refinedresources", "METALBAR", "Metal Bar", "Barre de métal"},
    {"crafting", "refinedresources", "CLOTH", "Cloth", "Tissu"},
    {"crafting", "refinedresources", "LEATHER", "Leather", "Cuir"},
    {"crafting", "refinedresources", "STONEBLOCK", "Stone Block", "Bloc de pierre"},
    {"other", "journals", "JOURNAL_WARRIOR_EMPTY", "Warrior's Journal (Empty)", "Journal de guerrier (vide)"},
    {"other", "journals", "JOURNAL_WARRIOR_FULL", "Warrior's Journal (Full)", "Journal de guerrier (plein)"},
    {"other", "journals", "JOURNAL_MAGE_EMPTY", "Mage's Journal (Empty)", "Journal de mage (vide)"},
    {"other", "journals", "JOURNAL_MAGE_FULL", "Mage's Journal (Full)", "Journal de mage (plein)"},
    {"furniture", "chests", "FURNITUREITEM_CHEST", "Chest", "Coffre"},
    {"furniture", "tables", "FURNITUREITEM_TABLE", "Table", "Table"},
    {"furniture", "beds", "FURNITUREITEM_BED", "Bed", "Lit"},
    {"furniture", "trophies", "FURNITUREITEM_TROPHY", "Hunting Trophy", "Trophée de chasse"},
    {"mounts", "riding", "MOUNT_HORSE", "Riding Horse", "Cheval de selle"},
    {"mounts", "transport", "MOUNT_OX", "Transport Ox", "Bœuf de transport"},
    {"artefacts", "runes", "RUNE", "Rune", "Rune"},
    {"artefacts", "souls", "SOUL", "Soul", "Âme"},
    {"artefacts", "relics", "RELIC", "Relic", "Relique"},
    {"weapons", "sword", "MAIN_SWORD", "Broadsword", "Épée large"},
    {"weapons", "sword", "2H_CLAYMORE", "Claymore", "Claymore"},
    {"weapons", "axe", "MAIN_AXE", "Battleaxe", "Hache de bataille"},
    {"weapons", "mace", "MAIN_MACE", "Mace", "Masse"},
    {"weapons", "hammer", "2H_HAMMER", "Great Hammer", "Grand marteau"},
    {"weapons", "spear", "MAIN_SPEAR", "Spear", "Lance"},
    {"weapons", "dagger", "MAIN_DAGGER", "Dagger", "Dague"},
    {"weapons", "bow", "2H_BOW", "Bow", "Arc"},
    {"weapons", "bow", "2H_LONGBOW", "Longbow", "Arc long"},
    {"weapons", "crossbow", "2H_CROSSBOW", "Crossbow", "Arbalète"},
    {"weapons", "firestaff", "MAIN_FIRESTAFF", "Fire Staff", "Bâton de feu"},
    {"weapons", "froststaff", "MAIN_FROSTSTAFF", "Frost Staff", "Bâton de givre"},
    {"weapons", "holystaff", "MAIN_HOLYSTAFF", "Holy Staff", "Bâton sacré"},
    {"weapons", "naturestaff", "MAIN_NATURESTAFF", "Nature Staff", "Bâton de nature"},
    {"weapons", "quarterstaff", "2H_QUARTERSTAFF", "Quarterstaff", "Bâton de combat"},
    {"armors", "cloth_armor", "ARMOR_CLOTH_SET1", "Scholar Robe", "Robe d'érudit"},
    {"armors", "leather_armor", "ARMOR_LEATHER_SET1", "Mercenary Jacket", "Veste de mercenaire"},
    {"armors", "plate_armor", "ARMOR_PLATE_SET1", "Soldier Armor", "Armure de soldat"},
    {"head", "cloth_helmet", "HEAD_CLOTH_SET1", "Scholar Cowl", "Capuche d'érudit"},
    {"head", "leather_helmet", "HEAD_LEATHER_SET1", "Mercenary Hood", "Capuche de mercenaire"},
    {"head", "plate_helmet", "HEAD_PLATE_SET1", "Soldier Helmet", "Casque de soldat"},
    {"shoes", "cloth_shoes", "SHOES_CLOTH_SET1", "Scholar Sandals", "Sandales d'érudit"},
    {"shoes", "leather_shoes", "SHOES_LEATHER_SET1", "Mercenary Shoes", "Chaussures de mercenaire"},
    {"shoes", "plate_shoes", "SHOES_PLATE_SET1", "Soldier Boots", "Bottes de soldat"},
    {"offhands", "shield", "OFF_SHIELD", "Shield", "Bouclier"},
    {"offhands", "book", "OFF_BOOK", "Tome of Spells", "Livre de sorts"},
    {"capes", "capes", "CAPE", "Cape", "Cape"},
    {"bags", "bags", "BAG", "Bag", "Sac"},
}};

/// Extra kinds of gear for the bigger worlds: a suffix of the base id and an English and French word.
struct Style {
    // Goes straight after the base id and brings its own underscore: "2H_BOW" + "_HELL" =
    // "2H_BOW_HELL".
    std::string_view suffix;
    // The English word is phrased to stand before the noun and the French one after it: "Infernal
    // Bow", but "Arc infernal".
    std::string_view en;
    std::string_view fr;
};
// The first row is the plain style, with all three texts empty, so the id and name stay as they
// are. Code that joins the words must skip an empty one, or the name gets a stray space. Keep this
// row first if anything relies on index 0 meaning no style.
inline constexpr std::array<Style, 16> styles{{
    {"", "", ""},
    {"_KEEPER", "Keeper", "du gardien"},
    {"_HELL", "Infernal", "infernal"},
    {"_UNDEAD", "Deathless", "immortel"},
    {"_MORGANA", "Bloodmoon", "de lune de sang"},
    {"_AVALON", "Dawnsong", "de l'aube"},
    {"_CRYSTAL", "Crystal", "de cristal"},
    {"_ROYAL", "Royal", "royal"},
    {"_FEY", "Fey", "féerique"},
    {"_FROST", "Rimebound", "givré"},
    {"_STORM", "Stormcaller", "de tempête"},
    {"_ASH", "Ashen", "cendré"},
    {"_GILDED", "Gilded", "doré"},
    {"_WILD", "Wild", "sauvage"},
    {"_TIDE", "Tidewoven", "des marées"},
    {"_DUSK", "Duskforged", "du crépuscule"},
}};

/// Tier words (tiers 1 to 8) per locale, and whether the word follows the noun.
struct TierWords {
    // Indexed by tier - 1, so tier 4 is words[3], "Adept's" in English. Tier 0 has no word and
    // must be handled before the lookup, because subtracting 1 would run off the array.
    std::array<std::string_view, 8> words;
    // False gives "Adept's Bow", true gives "Arc d'adepte". It settles the order only, not the
    // spacing: the German words end in a hyphen that belongs directly against the noun, and the
    // Chinese and Japanese ones are normally written without a space.
    bool after_noun;
};
// Row i belongs to locale i, and nothing but the order links them. A locale inserted in the middle
// needs its row at the same place here, or all later languages get their neighbour's words. A
// locale added at the end without a row still compiles, and yields empty words with after_noun
// false.
inline constexpr std::array<TierWords, locales.size()> tier_words{{
    {{"Beginner's", "Novice's", "Journeyman's", "Adept's", "Expert's", "Master's", "Grandmaster's",
      "Elder's"},
     false},
    {{"de débutant", "de novice", "de compagnon", "d'adepte", "d'expert", "de maître", "de grand maître",
      "d'ancien"},
     true},
    {{"Anfänger-", "Novizen-", "Gesellen-", "Adepten-", "Experten-", "Meister-", "Großmeister-", "Ältesten-"},
     false},
    {{"de principiante", "de novato", "de oficial", "de adepto", "de experto", "de maestro",
      "de gran maestro", "de anciano"},
     true},
    {{"del principiante", "del novizio", "del garzone", "dell'adepto", "dell'esperto", "del maestro",
      "del gran maestro", "dell'anziano"},
     true},
    {{"новичка", "ученика", "подмастерья", "адепта", "эксперта", "мастера", "грандмастера", "старейшины"},
     true},
    {{"początkującego", "nowicjusza", "czeladnika", "adepta", "eksperta", "mistrza", "arcymistrza",
      "starszego"},
     true},
    {{"do Iniciante", "do Novato", "do Artesão", "do Adepto", "do Perito", "do Mestre", "do Grão-mestre",
      "do Ancião"},
     true},
    {{"初学者的", "新手的", "熟练者的", "精通者的", "专家的", "大师的", "宗师的", "长老的"}, false},
    {{"初學者的", "新手的", "熟練者的", "精通者的", "專家的", "大師的", "宗師的", "長老的"}, false},
    {{"初心者の", "見習いの", "熟練者の", "達人の", "専門家の", "師範の", "大師範の", "長老の"}, false},
    {{"초보자의", "견습생의", "숙련공의", "숙련자의", "전문가의", "장인의", "대장인의", "장로의"}, false},
    {{"Acemi", "Çırak", "Kalfa", "Usta", "Uzman", "Üstat", "Büyük Üstat", "Kadim"}, false},
    {{"المبتدئ", "المستجد", "الحرفي", "الماهر", "الخبير", "المعلم", "المعلم الأكبر", "الحكيم"}, true},
    {{"Pemula", "Pendatang", "Pekerja", "Mahir", "Ahli", "Master", "Grandmaster", "Sesepuh"}, false},
}};

/// Parts of invented place names.
inline constexpr std::array<std::string_view, 24> place_starts{
    "Thorn", "Ash",  "Mire", "Frost", "Gold",   "Raven", "Stone",  "Elder",
    "Wolf",  "Iron", "Moss", "Dusk",  "Bright", "Salt",  "Grey",   "Black",
    "Ember", "Wind", "Oak",  "Fen",   "Hollow", "Briar", "Cinder", "Willow",
};
// Lower case, to be attached to a capitalised start: "Thorn" + "wick" = "Thornwick". The 24 starts
// and 24 ends make 576 pairs. "Hollow" is in both lists, so "Hollowhollow" is among them.
inline constexpr std::array<std::string_view, 24> place_ends{
    "wick",   "moor",  "vale",  "hollow", "ford", "reach", "crest", "fall",
    "marsh",  "watch", "field", "gate",   "mere", "haven", "spire", "wood",
    "cliffs", "downs", "rest",  "barrow", "glen", "heath", "shore", "run",
};
// Each prefix brings its trailing space and the first is empty, so plain joining gives "Upper
// Thornwick" or "Thornwick" with no special case. Together with the 576 pairs that makes 3456
// possible names.
inline constexpr std::array<std::string_view, 6> place_prefixes{"",     "Upper ", "Lower ",
                                                                "Old ", "North ", "South "};

/// Creatures of the mob list.
inline constexpr std::array<std::string_view, 40> creatures{
    "WOLF",    "BOAR",   "BEAR",    "SPIDER",   "BAT",       "GOBLIN",   "BANDIT",  "SKELETON",
    "GHOUL",   "WRAITH", "TROLL",   "OGRE",     "ELEMENTAL", "GOLEM",    "SERPENT", "DRAKE",
    "HARPY",   "IMP",    "CULTIST", "KNIGHT",   "ARCHER",    "MAGE",     "SHAMAN",  "BRUTE",
    "STALKER", "LURKER", "TREANT",  "SPRITE",   "WISP",      "CRAB",     "EEL",     "VULTURE",
    "HOUND",   "RAT",    "BEETLE",  "SCORPION", "MUMMY",     "REVENANT", "WARLOCK", "WARDEN",
};
/// The creatures' names, in the order of `creatures`: English, and French with its "de" ("de loup",
/// "d'ours").
struct CreatureWords {
    // The bare name, with no article or preposition.
    std::string_view en;
    // The preposition is stored with the noun because French shortens it before a vowel sound: "de
    // loup" but "d'ours". Code can then join the texts without looking at the first letter, which
    // would also have to cope with accents, as in "d'élémentaire".
    std::string_view fr_of;
};
// Looked up with the index of the creature: entry 2 of both arrays is the bear. The shared size
// catches a surplus row here, but not a swapped one, which would silently give a creature
// another's name. A creature added without its words gets empty texts, so extend both lists
// together and in the same place.
inline constexpr std::array<CreatureWords, creatures.size()> creature_words{{
    {"Wolf", "de loup"},
    {"Boar", "de sanglier"},
    {"Bear", "d'ours"},
    {"Spider", "d'araignée"},
    {"Bat", "de chauve-souris"},
    {"Goblin", "de gobelin"},
    {"Bandit", "de bandit"},
    {"Skeleton", "de squelette"},
    {"Ghoul", "de goule"},
    {"Wraith", "de spectre"},
    {"Troll", "de troll"},
    {"Ogre", "d'ogre"},
    {"Elemental", "d'élémentaire"},
    {"Golem", "de golem"},
    {"Serpent", "de serpent"},
    {"Drake", "de drake"},
    {"Harpy", "de harpie"},
    {"Imp", "de diablotin"},
    {"Cultist", "de cultiste"},
    {"Knight", "de chevalier"},
    {"Archer", "d'archer"},
    {"Mage", "de mage"},
    {"Shaman", "de chaman"},
    {"Brute", "de brute"},
    {"Stalker", "de traqueur"},
    {"Lurker", "de rôdeur"},
    {"Treant", "de tréant"},
    {"Sprite", "de lutin"},
    {"Wisp", "de feu follet"},
    {"Crab", "de crabe"},
    {"Eel", "d'anguille"},
    {"Vulture", "de vautour"},
    {"Hound", "de molosse"},
    {"Rat", "de rat"},
    {"Beetle", "de scarabée"},
    {"Scorpion", "de scorpion"},
    {"Mummy", "de momie"},
    {"Revenant", "de revenant"},
    {"Warlock", "de sorcier"},
    {"Warden", "de gardien"},
}};

/// The untiered items made of a creature: quest tokens, skins, treasures and island deeds, each with its
/// id prefix and the English and French words its name is made of.
struct CreatureItemKind {
    // Ends in an underscore so that the creature's id can follow directly: "SKIN_" + "WOLF" =
    // "SKIN_WOLF".
    std::string_view prefix;
    std::string_view en;
    // Stands before the creature's fr_of text, which already holds the preposition: "Jeton" and
    // "de loup" make "Jeton de loup".
    std::string_view fr;
};
// Crossed with the 40 creatures, these 4 kinds give 160 different ids. These items have no tier,
// so no word from tier_words belongs in their names.
inline constexpr std::array<CreatureItemKind, 4> creature_item_kinds{{
    {"QUESTITEM_TOKEN_", "Token", "Jeton"},
    {"SKIN_", "Skin", "Apparence"},
    {"TREASURE_", "Treasure", "Trésor"},
    {"PLAYERISLAND_", "Island Deed", "Titre d'île"},
}};

// Suffixes to a creature's id, each with its own underscore: "WOLF" + "_BOSS" = "WOLF_BOSS". The
// empty first one leaves the ordinary creature, so 40 creatures and 6 ranks make 240 ids.
inline constexpr std::array<std::string_view, 6> mob_ranks{"",          "_VETERAN", "_ELITE",
                                                           "_CHAMPION", "_MINION",  "_BOSS"};

/// Spell words of the spell list.
inline constexpr std::array<std::string_view, 32> spell_schools{
    "SWORD", "AXE",     "MACE",   "HAMMER", "SPEAR",  "DAGGER", "BOW",    "CROSSBOW",
    "FIRE",  "FROST",   "ARCANE", "HOLY",   "NATURE", "CURSE",  "QSTAFF", "SHIELD",
    "PLATE", "LEATHER", "CLOTH",  "CAPE",   "MOUNT",  "BOOK",   "TORCH",  "MOB",
    "BOSS",  "TRAP",    "TOTEM",  "AURA",   "SUMMON", "ROOT",   "VOID",   "STORM",
};
// Unlike the mob ranks, neither the schools nor the actions carry an underscore, so whatever joins
// them has to add the separator. SHIELD, ROOT and CURSE are in both lists, so a pair can repeat
// its word and a single word doesn't show which half it was. One of each gives 32 * 32 = 1024
// pairs.
inline constexpr std::array<std::string_view, 32> spell_actions{
    "STRIKE", "SLASH", "CLEAVE", "SMASH", "THRUST", "SHOT", "VOLLEY",  "BOLT",  "NOVA",     "BLAST", "HEAL",
    "SHIELD", "DASH",  "LEAP",   "STUN",  "ROOT",   "SLOW", "SILENCE", "PURGE", "BLESSING", "CURSE", "DRAIN",
    "FLAME",  "CHILL", "SPIKE",  "WAVE",  "CHARGE", "ROAR", "BLINK",   "GUARD", "RUSH",     "BURST",
};
// These are lower case, unlike the schools and actions, so "shield" here and "SHIELD" there don't
// compare equal. A category is a label of its own and can't be worked out by matching it against a
// spell's words.
inline constexpr std::array<std::string_view, 8> spell_categories{
    "damage", "heal", "buff", "debuff", "crowdcontrol", "movement", "shield", "passive",
};

}  // namespace tq::sample_world::names
