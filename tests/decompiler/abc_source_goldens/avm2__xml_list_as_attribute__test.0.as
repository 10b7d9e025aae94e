//script count: 1
//Script 0:

function script0$init()
{
    this.Test = new Test();
    main = <root><item>A</item></root>;
    part = new XMLList("<root><item>A</item><item>B</item></root>");
    trace(main);
    main.item[0].@name = "Hello";
    trace(main);
    main.item[0].@name2 = part;
    var _loc_1:* = trace(main);
    return _loc_1;
} // end function

public class Test extends Sprite
{

    public function Test()
    {
        super();
        return;
    } // end function

}
private var main:XML;
private var part:XMLList;


