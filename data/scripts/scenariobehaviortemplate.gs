//
// ScenarioBehaviorTemplate.gs: the template a session rule is made from.
//

include "ScenarioBehavior.gs"

game class ScenarioBehaviorTemplate isclass ScenarioBehavior
{
};
