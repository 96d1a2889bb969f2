// The parked car models (mass and parts), their colour variants and the
// parts they spawn: wheels, windows that smash and headlights that flash
// while the alarm sounds.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "GameEntities/HEADERS/Rockable.h"

// One car model: its mass and component table.
class CarModel : public ENTITYVEXACar {
public:
    // One record describes a whole car model; the classes built on it add no data of their own, so
    // the colour variants of a model read the same record.
    struct Model {
        const char* Word; // the folder word of the model's parts
        float Mass;
        // A bare pointer carries no length, so Rows must match the entries it points to; too large
        // a value would let a loop over the rows run past the table.
        const ComponentDesc* Table;
        int Rows;
    };
    // Stores a reference, not a copy, so the argument has to outlive the car. The car classes pass
    // their static kModel; a temporary would leave model_ dangling.
    explicit CarModel(const Model& m) : model_(m) {}
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;
    // The car classes override nothing, so this record is how the shared code in CarModel tells an
    // ambulance from a van.
    const Model& GetModel() const { return model_; }
    int Init();
    int DoNowt();

private:
    // Being a reference, it is bound once in the constructor and cannot be reseated, which also
    // leaves cars without a usable copy assignment.
    const Model& model_;
};

// kModel is only declared here, so each generated class needs one definition of it in a source
// file or linking fails. The default constructor passes it to CarModel, and a variant with an
// empty body inherits that choice: CarJeepBlue() runs CarJeep(), which binds CarJeep::kModel.
#define BRONDELS_CAR_MODEL(NAME)                                                                                        \
    class NAME : public CarModel {                                                                                     \
    public:                                                                                                            \
        static const Model kModel;                                                                                     \
        NAME() : CarModel(kModel) {}                                                                                   \
    };
// The eight models must be expanded before the variants below, because a base class has to be
// complete when another class derives from it.
BRONDELS_CAR_MODEL(CarAmbulance)
BRONDELS_CAR_MODEL(CarExecutive)
BRONDELS_CAR_MODEL(CarHatchback)
BRONDELS_CAR_MODEL(CarJeep)
BRONDELS_CAR_MODEL(CarSaloon)
BRONDELS_CAR_MODEL(CarStretchlimo)
BRONDELS_CAR_MODEL(CarTruck)
BRONDELS_CAR_MODEL(CarVan)
#undef BRONDELS_CAR_MODEL

// The colour variants: only their name differs from their model.
#define BRONDELS_CAR_VARIANT(NAME, BASE)                                                                                \
    class NAME : public BASE {};
BRONDELS_CAR_VARIANT(CarExecutiveBlack, CarExecutive)
BRONDELS_CAR_VARIANT(CarExecutiveGreen, CarExecutive)
BRONDELS_CAR_VARIANT(CarExecutiveLightblue, CarExecutive)
BRONDELS_CAR_VARIANT(CarExecutiveSilver, CarExecutive)
BRONDELS_CAR_VARIANT(CarHatchbackBlack, CarHatchback)
BRONDELS_CAR_VARIANT(CarHatchbackBlue, CarHatchback)
BRONDELS_CAR_VARIANT(CarHatchbackRed, CarHatchback)
BRONDELS_CAR_VARIANT(CarHatchbackSilver, CarHatchback)
BRONDELS_CAR_VARIANT(CarJeepBlue, CarJeep)
BRONDELS_CAR_VARIANT(CarJeepBurgundy, CarJeep)
BRONDELS_CAR_VARIANT(CarJeepSilver, CarJeep)
BRONDELS_CAR_VARIANT(CarSaloonBlack, CarSaloon)
BRONDELS_CAR_VARIANT(CarSaloonBlue, CarSaloon)
BRONDELS_CAR_VARIANT(CarSaloonGreen, CarSaloon)
BRONDELS_CAR_VARIANT(CarSaloonRed, CarSaloon)
BRONDELS_CAR_VARIANT(CarSaloonSilver, CarSaloon)
BRONDELS_CAR_VARIANT(CarStretchlimoBlack, CarStretchlimo)
BRONDELS_CAR_VARIANT(CarStretchlimoWhite, CarStretchlimo)
BRONDELS_CAR_VARIANT(CarTruckSilver, CarTruck)
BRONDELS_CAR_VARIANT(CarVanBlue, CarVan)
BRONDELS_CAR_VARIANT(CarVanBluelogo, CarVan)
BRONDELS_CAR_VARIANT(CarVanSilver, CarVan)
BRONDELS_CAR_VARIANT(CarVanWhitelogo, CarVan)
#undef BRONDELS_CAR_VARIANT

class CarComponent : public ENTITYsentient {
public:
    static constexpr const char* kSmashSounds[2] = {"Sfx\\Strat-specific\\Cars\\windscreen-smash.wav",
                                                    "Sfx\\Strat-specific\\Cars\\windscreen-smash02.wav"};
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) override;
    void UpdatePosition() override;
    void Despatch(int state, bool isTrigger) override;

    // The flashing headlight's sub-model t seconds into the alarm, on a
    // model of n sub-models: 1 in the first half of each second, else 0.
    static int HeadlightSubModel(float t, int n);

    // One class covers wheels, windows and headlights, so the kind of part is a value held by each
    // object instead of a subclass.
    int ComponentType = 0;
    bool FollowsCar = false;
    bool Hit = false;
    // Both sound pointers start null, so nothing may rely on them before they are assigned.
    KAV::ISndResource* SmashSound = nullptr;
    KAV::ISndResource* SmashSound2 = nullptr;

    int Init();
    int SimpleMainLoop();
    int WindowPristine();
    int WindowBroken();
    int HeadlightMainLoop();
    int ErrorMainLoop();

private:
    // Starts at -1, a value HeadlightSubModel does not give (it yields 1 or 0), so the first flash
    // differs from it whichever half of the second it falls in.
    int lastLit = -1; // traced: the headlight's last flash sub-model
};

extern EntityFactoryOf<CarComponent> CarComponentFactoryBase;
// Pastes the class name into the variable name: CarJeep gives "extern EntityFactoryOf<CarJeep>
// CarJeepFactoryBase;". The semicolon is part of the macro, which is why the list below has no
// separators.
#define BRONDELS_CAR_FACTORY(NAME) extern EntityFactoryOf<NAME> NAME##FactoryBase;
// Lists the 8 models and 23 variants, 31 classes in all, and applies X to each. A new car needs
// both its class above and an entry here, or its factory goes undeclared. Unlike the other macros
// it stays defined after this header, so an includer can expand it with its own X.
#define BRONDELS_CAR_CLASSES(X)                                                                                         \
    X(CarAmbulance) X(CarExecutive) X(CarHatchback) X(CarJeep) X(CarSaloon) X(CarStretchlimo) X(CarTruck) X(CarVan)   \
    X(CarExecutiveBlack) X(CarExecutiveGreen) X(CarExecutiveLightblue) X(CarExecutiveSilver) X(CarHatchbackBlack)     \
    X(CarHatchbackBlue) X(CarHatchbackRed) X(CarHatchbackSilver) X(CarJeepBlue) X(CarJeepBurgundy) X(CarJeepSilver)   \
    X(CarSaloonBlack) X(CarSaloonBlue) X(CarSaloonGreen) X(CarSaloonRed) X(CarSaloonSilver) X(CarStretchlimoBlack)    \
    X(CarStretchlimoWhite) X(CarTruckSilver) X(CarVanBlue) X(CarVanBluelogo) X(CarVanSilver) X(CarVanWhitelogo)
BRONDELS_CAR_CLASSES(BRONDELS_CAR_FACTORY)
#undef BRONDELS_CAR_FACTORY
