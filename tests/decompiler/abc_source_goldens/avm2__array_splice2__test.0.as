//script count: 1
//Script 0:

function script0$init()
{
    this.Test = new Test();
    return;
} // end function

public class Test extends MovieClip
{

    public function Test()
    {
        super();
        var _loc_1:Array = [];
        _loc_1[100000] = 5;
        var _loc_2:Array = [1];
        _loc_2[100000] = 5;
        var _loc_3:Array = [[], [1], [1, 2, 3, 4, 5], _loc_1, _loc_2, [[1], [1, 2], [1, 2, 3]], [1, 2, [3], 4, [5], 6]];
        var _loc_4:int = 0;
        while (_loc_4 < _loc_3.length)
        {
            // label
            this.testArray(_loc_4, _loc_3[_loc_4]);
            _loc_4++;
        }// end while
        return;
    } // end function

    private function testArray(param1:int, param2:Array) : void
    {
        var i:* = param1;
        var array:* = param2;
        trace("Testing array " + i + ":");
        trace("  array: " + this.arrToString(array));
        trace("  splice():");
        this.testSplice(array, function (param1:Array) : Array
        {
            return param1.splice();
        } // end function
        );
        trace("  splice(0):");
        this.testSplice(array, function (param1:Array) : Array
        {
            return param1.splice(0);
        } // end function
        );
        trace("  splice(1):");
        this.testSplice(array, function (param1:Array) : Array
        {
            return param1.splice(1);
        } // end function
        );
        trace("  splice(a.length):");
        this.testSplice(array, function (param1:Array) : Array
        {
            return param1.splice(param1.length);
        } // end function
        );
        trace("  splice(a.length-1):");
        this.testSplice(array, function (param1:Array) : Array
        {
            return param1.splice(param1.length - 1);
        } // end function
        );
        trace("  splice(a.length+1):");
        this.testSplice(array, function (param1:Array) : Array
        {
            return param1.splice(param1.length + 1);
        } // end function
        );
        trace("  splice(a.length/2):");
        this.testSplice(array, function (param1:Array) : Array
        {
            return param1.splice(param1.length / 2);
        } // end function
        );
        trace("  splice(1,2):");
        this.testSplice(array, function (param1:Array) : Array
        {
            return param1.splice(1, 2);
        } // end function
        );
        trace("  splice(1,2,3,4):");
        this.testSplice(array, function (param1:Array) : Array
        {
            return param1.splice(1, 2, 3, 4);
        } // end function
        );
        trace("  splice(1,2,3,4,5,6):");
        this.testSplice(array, function (param1:Array) : Array
        {
            return param1.splice(1, 2, 3, 4, 5, 6);
        } // end function
        );
        return;
    } // end function

    private function testSplice(param1:Array, param2:Function) : void
    {
        var _loc_4:* = undefined;
        param1 = param1.concat();
        var _loc_3:Array = param2(param1);
        trace("    returned: " + this.arrToString(_loc_3));
        trace("    after: " + this.arrToString(param1));
        for (_loc_4 in [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 99999, 100000, 100001])
        {
            // label
            if (_loc_3 != null && _loc_3[_loc_4] != null)
            {
                trace("    returned[" + _loc_4 + "]: " + _loc_3[_loc_4]);
            }// end if
            if (param1 != null && param1[_loc_4] != null)
            {
                trace("    after[" + _loc_4 + "]: " + param1[_loc_4]);
            }// end if
        }// end of for ... in
        return;
    } // end function

    private function arrToString(param1) : String
    {
        var array:* = param1;
        if (array == null)
        {
            return "null";
        }// end if
        if (!(array is Array))
        {
            return "" + array;
        }// end if
        if (array.length > 1000)
        {
            return "<len(" + array.length + ")>";
        }// end if
        if (array.length == 0)
        {
            return "<empty>";
        }// end if
        return "[" + array.map(function (param1, ... args) : String
        {
            return arrToString(param1);
        } // end function
        ) + "]";
    } // end function

}


