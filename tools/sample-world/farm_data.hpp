#pragma once
// The invented farm and the labourers of the sample world: crops, herbs, animals and the journals labourers
// fill. One list feeds both the items of the world and the page's farming and labourer tables, so every id
// a table names is an item of the world.

#include <array>
#include <cstdint>
#include <string_view>

namespace tq::sample_world::farm {

/// A crop or herb: its seed "FARM_{base}_SEED" and its produce "{base}", both at one tier.
struct Plant {
    std::string_view base;
    std::uint8_t tier;
    bool herb;
    std::string_view en;
    std::string_view fr;
    std::string_view seed_en;
    std::string_view seed_fr;
};

inline constexpr std::array<Plant, 15> plants{{
    {"CARROT", 1, false, "Carrots", "Carottes", "Carrot Seeds", "Graines de carotte"},
    {"BEAN", 2, false, "Beans", "Haricots", "Bean Seeds", "Graines de haricot"},
    {"WHEAT", 3, false, "Sheaf of Wheat", "Gerbe de blé", "Wheat Seeds", "Graines de blé"},
    {"TURNIP", 4, false, "Turnips", "Navets", "Turnip Seeds", "Graines de navet"},
    {"CABBAGE", 5, false, "Cabbage", "Chou", "Cabbage Seeds", "Graines de chou"},
    {"POTATO", 6, false, "Potatoes", "Pommes de terre", "Potato Seeds", "Graines de pomme de terre"},
    {"CORN", 7, false, "Bundle of Corn", "Botte de maïs", "Corn Seeds", "Graines de maïs"},
    {"PUMPKIN", 8, false, "Pumpkin", "Citrouille", "Pumpkin Seeds", "Graines de citrouille"},
    {"HERB_MOSSCAP", 2, true, "Mosscap", "Chapeau-mousse", "Mosscap Seeds", "Graines : Chapeau-mousse"},
    {"HERB_FENWORT", 3, true, "Fenwort", "Herbe des marais", "Fenwort Seeds", "Graines : Herbe des marais"},
    {"HERB_BRIARLEAF", 4, true, "Briarleaf", "Feuille-ronce", "Briarleaf Seeds", "Graines : Feuille-ronce"},
    {"HERB_THISTLECROWN", 5, true, "Thistlecrown", "Couronne-chardon", "Thistlecrown Seeds",
     "Graines : Couronne-chardon"},
    {"HERB_EMBERBLOOM", 6, true, "Emberbloom", "Fleur-braise", "Emberbloom Seeds", "Graines : Fleur-braise"},
    {"HERB_SILVERSAGE", 7, true, "Silversage", "Sauge d'argent", "Silversage Seeds",
     "Graines : Sauge d'argent"},
    {"HERB_DUSKROOT", 8, true, "Duskroot", "Racine du crépuscule", "Duskroot Seeds",
     "Graines : Racine du crépuscule"},
}};

enum class Kind : std::uint8_t { product, meat, pasture, kennel };

/// A material of a mount's craft besides the grown animal: a refined resource of the mount's tier.
struct MountMaterial {
    std::string_view base;  ///< "LEATHER"; empty for none
    int count;
    std::string_view category;  ///< "leather", "planks", "cloth" or "metal"
};

/// A species over a range of tiers. Young "FARM_{species}_BABY" grows into "FARM_{species}_GROWN";
/// product animals give "{product}", meat animals are butchered into "MEAT_{species}", mounts are
/// crafted into "MOUNT_{species}".
struct Species {
    Kind kind;
    std::string_view species;
    std::uint8_t min_tier;
    std::uint8_t max_tier;
    bool eats_meat;
    std::string_view en;  ///< the young animal's name
    std::string_view fr;
    std::string_view product = {};  ///< product animals: the produce's base id
    std::string_view product_en = {};
    std::string_view product_fr = {};
    std::array<MountMaterial, 2> mats = {};
};

inline constexpr std::array<Species, 22> species{{
    {Kind::product, "CHICKEN", 3, 3, false, "Chick", "Poussin", "FARM_EGG", "Hen Eggs", "Œufs de poule"},
    {Kind::product, "GOAT", 4, 4, false, "Kid", "Chevreau", "FARM_GOATMILK", "Goat's Milk", "Lait de chèvre"},
    {Kind::product, "GOOSE", 5, 5, false, "Gosling", "Oison", "FARM_GOOSEEGG", "Goose Eggs", "Œufs d'oie"},
    {Kind::product, "SHEEP", 6, 6, false, "Lamb", "Agneau", "FARM_SHEEPMILK", "Sheep's Milk",
     "Lait de brebis"},
    {Kind::product, "COW", 8, 8, false, "Calf", "Veau", "FARM_COWMILK", "Cow's Milk", "Lait de vache"},
    {Kind::meat, "RABBIT", 1, 1, false, "Kit", "Lapereau"},
    {Kind::meat, "DUCK", 2, 2, false, "Duckling", "Caneton"},
    {Kind::meat, "CHICKEN", 3, 3, false, "Chick", "Poussin"},
    {Kind::meat, "GOAT", 4, 4, false, "Kid", "Chevreau"},
    {Kind::meat, "GOOSE", 5, 5, false, "Gosling", "Oison"},
    {Kind::meat, "SHEEP", 6, 6, false, "Lamb", "Agneau"},
    {Kind::meat, "PIG", 7, 7, false, "Piglet", "Porcelet"},
    {Kind::meat, "COW", 8, 8, false, "Calf", "Veau"},
    {Kind::pasture, "HORSE", 2, 8, false, "Foal", "Poulain", {}, {}, {}, {{{"LEATHER", 20, "leather"}, {}}}},
    {Kind::pasture, "OX", 2, 8, false, "Ox Calf", "Bouvillon", {}, {}, {}, {{{"PLANKS", 20, "planks"}, {}}}},
    {Kind::pasture,
     "STAG",
     4,
     8,
     false,
     "Fawn",
     "Faon",
     {},
     {},
     {},
     {{{"LEATHER", 20, "leather"}, {"CLOTH", 10, "cloth"}}}},
    {Kind::pasture,
     "ELK",
     5,
     8,
     false,
     "Elk Calf",
     "Jeune élan",
     {},
     {},
     {},
     {{{"LEATHER", 20, "leather"}, {"PLANKS", 10, "planks"}}}},
    {Kind::pasture,
     "MAMMOTH",
     8,
     8,
     false,
     "Mammoth Calf",
     "Jeune mammouth",
     {},
     {},
     {},
     {{{"PLANKS", 60, "planks"}, {"METALBAR", 20, "metal"}}}},
    {Kind::kennel,
     "WOLF",
     5,
     8,
     true,
     "Wolf Pup",
     "Louveteau",
     {},
     {},
     {},
     {{{"LEATHER", 20, "leather"}, {"METALBAR", 10, "metal"}}}},
    {Kind::kennel,
     "BOAR",
     4,
     8,
     false,
     "Boarlet",
     "Marcassin",
     {},
     {},
     {},
     {{{"LEATHER", 30, "leather"}, {}}}},
    {Kind::kennel,
     "BEAR",
     5,
     8,
     true,
     "Bear Cub",
     "Ourson",
     {},
     {},
     {},
     {{{"METALBAR", 20, "metal"}, {"LEATHER", 20, "leather"}}}},
    {Kind::kennel,
     "LYNX",
     6,
     8,
     true,
     "Lynx Kit",
     "Petit lynx",
     {},
     {},
     {},
     {{{"CLOTH", 20, "cloth"}, {"LEATHER", 10, "leather"}}}},
}};

/// Fish the fishing labourers bring back: common fish at every tier, rare fish from tier 3, seaweed.
struct Fish {
    std::string_view base;
    std::uint8_t min_tier;
    std::uint8_t max_tier;
    std::string_view group;  ///< the catalogue's second subcategory: "common", "rare" or "other"
    std::string_view en;
    std::string_view fr;
};

inline constexpr std::array<Fish, 3> fish{{
    {"FISH_PERCH", 1, 8, "common", "Brook Perch", "Perche de ruisseau"},
    {"FISH_GLOWEEL", 3, 8, "rare", "Glow Eel", "Anguille luisante"},
    {"SEAWEED", 1, 1, "other", "Seaweed", "Algues"},
}};

/// The labourers' journal kinds: the eleven the planner offers and the trophy kinds it does not.
struct JournalKind {
    std::string_view kind;
    std::string_view en;  ///< whose journal it is
    std::string_view fr;
};

inline constexpr std::array<JournalKind, 19> journal_kinds{{
    {"WARRIOR", "Warrior's", "de guerrier"},
    {"HUNTER", "Hunter's", "de chasseur"},
    {"MAGE", "Mage's", "de mage"},
    {"TOOLMAKER", "Toolmaker's", "d'outilleur"},
    {"ORE", "Prospector's", "de prospecteur"},
    {"WOOD", "Lumberjack's", "de bûcheron"},
    {"STONE", "Stonecutter's", "de tailleur de pierre"},
    {"FIBER", "Cropper's", "de moissonneur"},
    {"HIDE", "Gamekeeper's", "de garde-chasse"},
    {"FISHING", "Fisherman's", "de pêcheur"},
    {"MERCENARY", "Mercenary's", "de mercenaire"},
    {"TROPHY_GENERAL", "Collector's", "de collectionneur"},
    {"TROPHY_MERCENARY", "Veteran's", "de vétéran"},
    {"TROPHY_ORE", "Gem Hunter's", "de chercheur de gemmes"},
    {"TROPHY_WOOD", "Woodcarver's", "de sculpteur sur bois"},
    {"TROPHY_STONE", "Mason's", "de maçon"},
    {"TROPHY_FIBER", "Weaver's", "de tisserand"},
    {"TROPHY_HIDE", "Tanner's", "de tanneur"},
    {"TROPHY_FISHING", "Angler's", "de pêcheur à la ligne"},
}};
inline constexpr std::uint8_t journal_min_tier = 2;
inline constexpr std::uint8_t journal_max_tier = 8;

}  // namespace tq::sample_world::farm
