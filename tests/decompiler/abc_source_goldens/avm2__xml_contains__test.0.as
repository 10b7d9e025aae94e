//script count: 1
//Script 0:

function script0$init()
{
    this.Test = new Test();
    test = function (param1, param2)
    {
        var self:* = param1;
        var a:* = param2;
        if (!(self is XMLList) && !(self is XML))
        {
            return;
        }// end if
        trace(repr(self) + ".contains(" + repr(a) + ")");
        try
        {
            trace(self.contains(a));
        }// end try
        catch (ex)
        {
            trace("! " + ex);
        }// end catch
        trace();
        return;
    } // end function
    ;
    repr = function (param1)
    {
        if (param1 === undefined)
        {
            return "undefined";
        }// end if
        if (param1 === null)
        {
            return "null";
        }// end if
        if (param1 === list1)
        {
            return "list1";
        }// end if
        if (param1 === list2)
        {
            return "list2";
        }// end if
        if (param1 === list3)
        {
            return "list3";
        }// end if
        if (param1 === x)
        {
            return "x";
        }// end if
        if (param1 === x1)
        {
            return "x1";
        }// end if
        if (param1 === x2)
        {
            return "x2";
        }// end if
        if (param1 is String)
        {
            return escapeString(param1);
        }// end if
        return (typeof(param1)) + " " + param1;
    } // end function
    ;
    escapeString = function (param1:String) : String
    {
        var _loc_4:String = null;
        var _loc_2:String = "\"";
        var _loc_3:int = 0;
        while (_loc_3 < param1.length)
        {
            // label
            _loc_4 = param1.charAt(_loc_3);
            switch(_loc_4)
            {
                case "\\":
                {
                    _loc_2 = _loc_2 + "\\\\";
                    break;
                }// end case
                case "\"":
                {
                    _loc_2 = _loc_2 + "\\\"";
                    break;
                }// end case
                case "\n":
                {
                    _loc_2 = _loc_2 + "\\n";
                    break;
                }// end case
                case "\r":
                {
                    _loc_2 = _loc_2 + "\\r";
                    break;
                }// end case
                case "\t":
                {
                    _loc_2 = _loc_2 + "\\t";
                    break;
                }// end case
                default:
                {
                    _loc_2 = _loc_2 + _loc_4;
                    break;
                }// end default
            }// end switch
            _loc_3++;
        }// end while
        return _loc_2 + "\"";
    } // end function
    ;
    list1 = new XMLList("<item>A</item><item>B</item>");
    list2 = new XMLList("<item>A</item>");
    list3 = new XMLList("<item>B</item>");
    x = <item>A</item>;
    x1 = <item>A</item>;
    x2 = <item>B</item>;
    values = [null, undefined, "A", "B", "C", list1, list2, list3, x, x1, x2];
    i = 0;
    while (i < values.length)
    {
        // label
        j = 0;
        while (j < values.length)
        {
            // label
            test(values[i], values[j]);
            var _loc_1:* = (j + 1);
            j = _loc_1;
        }// end while
        _loc_1 = (i + 1);
        i = _loc_1;
    }// end while
    return;
} // end function

public class Test extends Sprite
{

    public function Test()
    {
        super();
        return;
    } // end function

}
private var list1:Object;
private var list2:Object;
private var list3:Object;
private var x:Object;
private var x1:Object;
private var x2:Object;
private var values:Object;
private var i:Object;
private var test:Object;
private var repr:Object;
private var escapeString:Object;
private var j:Object;


