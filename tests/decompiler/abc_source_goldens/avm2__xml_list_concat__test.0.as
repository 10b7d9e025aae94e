//script count: 1
//Script 0:

function script0$init()
{
    this.Test = new Test();
    XML.prettyPrinting = false;
    trace("XMLList + XMLList");
    test = <root>
                <list1>
                    <item>
                        <text>Hello</text>
                    </item>
                    <item>
                        <text>World</text>
                    </item>
                </list1>
                <list2>
                    <item>
                        <text>from</text>
                    </item>
                    <item>
                        <text>Ruffle!</text>
                    </item>
                </list2>
               </root>;
    list = test.list1.item + test.list2.item;
    trace(list);
    xml = <a><b>A</b></a>;
    list = new XMLList("<c><d>B</d></c>");
    trace("XML + XMLList");
    out = xml + list;
    trace(out);
    trace(out[0].parent());
    trace(out[1].parent());
    trace("XMLList + XML");
    out = list + xml;
    trace(out);
    trace(out[0].parent());
    trace(out[1].parent());
    trace("XML + XML");
    xml2 = <c>D</c>;
    out = xml2 + xml;
    trace(out);
    trace(out[0].parent());
    var _loc_1:* = trace(out[1].parent());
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
private var test:XML;
private var list:XMLList;
private var xml:XML;
private var out:XMLList;
private var xml2:XML;


